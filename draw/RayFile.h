#pragma once

#include <cstdio>

// The camera block of a ".ray" file: eye, look-at point, aspect ratio and
// vertical field of view in degrees.
void writeRayCamera(FILE* file, const float eye[3], const float target[3], double aspect,
                    float fov);
