#pragma once

#include "CurveFile.h"

// The "Revolution" shape: the revolution curve of the current quality level
// swept about the y axis (128, 32, 16 or 8 angular divisions from High to
// Poor), its lowest point at height -2. While a ray file is open it writes a
// polymesh record instead of drawing. Nothing at all happens until a curve
// file has filled the first curve; a curve of one point gives no surface.
void drawRevolution();
// The same with the profile scaled by `scale` (drawRevolution() uses 1).
void drawRevolution(double scale);
