#pragma once

#include <cstdio>

// The ".ray" scene file. An export is one ordinary frame drawn while a file is
// open in the drawing state: the camera writes its block, and the cylinder,
// the sphere and the surface of revolution write records instead of drawing.

// Prints the warning that the ray tracer may not match the view (on every
// call), closes a file still open, and opens `path` for writing with the
// header written. False, with nothing written, when path is null or cannot be
// opened.
bool openRayFile(const char* path);

// Closes the open file, if any, and clears it from the drawing state. False
// when any write to the file, or the close itself, failed: the file on disk is
// then incomplete. True when everything was written, or nothing was open.
bool closeRayFile();

// The camera block of a ".ray" file: eye, look-at point, aspect ratio and
// vertical field of view in degrees.
void writeRayCamera(FILE* file, const float eye[3], const float target[3], double aspect,
                    float fov);

// The opening of a transform around the record that follows: OpenGL's current
// modelview matrix, row by row. Ends the process when no file is open.
void writeRayTransform();

// The drawing state's diffuse, ambient and specular colours and shininess.
// Ends the process when no file is open.
void writeRayMaterial();

// A polymesh record named "revolution" with the drawing state's material:
// vertexCount positions, normals (x, y, z each) and texture coordinates
// (u, v), and faceCount triangles of three 0-based vertex indices. 0 when
// written; -1 for a null stream, -2 for no vertices or no faces, -3 for a
// missing array; nothing is written when negative.
int writePolymesh(FILE* stream, int vertexCount, int faceCount, const float* positions,
                  const float* normals, const unsigned int* indices, const float* texCoords);
