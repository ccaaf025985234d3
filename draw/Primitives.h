#pragma once

// The world axes marker: red, green and blue unit axes labelled X, Y and Z.
void drawAxesMarker();
