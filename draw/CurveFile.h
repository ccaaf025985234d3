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
// fields ignored), a line holding only "-" moving on to the next list.
// Fields are read as atof reads them (a field without a number is 0). A
// line is skipped when it has fewer than two fields, an empty one included,
// or when one of its first two is not finite as a float.
// Empty lists are filled from the one before. 0 on success, the lists then
// holding what was read (empty when no line made a point), with the number
// of skipped lines that were not empty in `skipped` when given; -1 when the
// file cannot be read, with `lists` left as they were.
int loadCurveFile(const char* path, std::vector<CurvePoint> (&lists)[4], int* skipped = nullptr);

// Loads "curves/sample1_curve.apts" from the working directory, as the
// program does at start-up; says on standard output when it cannot be
// opened.
void openDefaultCurveFile();

// Loads the chosen file into the revolution curves; says on standard output
// when the file cannot be read and how many lines were skipped in one that
// loaded. Returns the loader's result.
int openCurveFile(const char* path);
