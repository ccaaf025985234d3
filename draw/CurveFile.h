#pragma once

#include <vector>

// One sample of a profile curve: x is the distance from the axis of
// revolution, y the height, in model units.
struct CurvePoint {
  float x;
  float y;
};

// The profile of the surface of revolution, sampled once per quality level:
// High, Medium, Low, Poor. Empty until a curve file is loaded.
extern std::vector<CurvePoint> revolutionCurves[4];

// Reads a ".apts" file into `lists`: one point per line ("x y", further
// numbers ignored), a line holding only "-" moving on to the next list. A
// line with fewer than two fields, an empty one included, is skipped. Empty
// lists are filled from the one before. 0 on success; -1 when the file
// cannot be read, with `lists` left as they were.
int loadCurveFile(const char* path, std::vector<CurvePoint> (&lists)[4]);

// Loads "curves/sample1_curve.apts" from the working directory, as the
// program does at start-up.
void openDefaultCurveFile();

// Loads the chosen file into the revolution curves; says so on standard
// output when it cannot. Returns the loader's result.
int openCurveFile(const char* path);
