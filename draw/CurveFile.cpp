#include "CurveFile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

std::vector<CurvePoint> revolutionCurves[4];

namespace {

// An empty field is worth 0; anything else must be one number, written whole,
// that is finite as a float. Letters, binary bytes, "nan" or "1e400" give
// nothing, so a line holding them is not a point.
bool parseField(const std::string& field, float& value) {
  if (field.empty()) {
    value = 0;
    return true;
  }
  if (isspace(static_cast<unsigned char>(field[0]))) return false;
  const char* start = field.c_str();
  char* end = nullptr;
  double number = strtod(start, &end);
  // A NUL byte inside the field also stops the conversion short of its end.
  if (end != start + field.size()) return false;
  value = static_cast<float>(number);
  return std::isfinite(value);
}

// The line is cut at every single space: two spaces in a row, or one at the
// start, give an empty field (worth 0); a space at the very end gives none.
// Only the first two fields are converted, each on its own copy, so a number
// never runs into the next field.
bool parsePoint(const std::string& line, CurvePoint& point) {
  if (line.empty()) return false;
  std::string fields[2];
  size_t start = 0;
  int count = 0;
  while (count < 2 && start <= line.size()) {
    size_t space = line.find(' ', start);
    if (space == std::string::npos) space = line.size();
    if (space == line.size() && start == line.size() && count > 0) break;  // trailing space
    fields[count++] = line.substr(start, space - start);
    start = space + 1;
  }
  if (count < 2) return false;
  return parseField(fields[0], point.x) && parseField(fields[1], point.y);
}

}  // namespace

int loadCurveFile(const char* path, std::vector<CurvePoint> (&lists)[4], int* skipped) {
  std::ifstream in(path);
  if (!in) return -1;
  // Read into new lists and replace the old ones only once the whole file
  // has been read, so a file that fails half-way keeps the surface as it was.
  std::vector<CurvePoint> read[4];
  int current = 0, unusable = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Files written on another system end their lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "-") {
      if (current < 3) ++current;
      continue;
    }
    CurvePoint point;
    if (parsePoint(line, point))
      read[current].push_back(point);
    else if (!line.empty())
      ++unusable;
  }
  if (in.bad()) return -1;
  for (int i = 1; i < 4; ++i)
    if (read[i].empty()) read[i] = read[i - 1];
  // A file without a single curve that sweeps a surface would leave the
  // shape empty: keep what is shown instead.
  bool usable = false;
  for (const auto& curve : read) usable = usable || curve.size() >= 2;
  if (!usable) return -2;
  for (int i = 0; i < 4; ++i) lists[i].swap(read[i]);
  if (skipped) *skipped = unusable;
  return 0;
}

void openDefaultCurveFile() {
  if (loadCurveFile("curves/sample1_curve.apts", revolutionCurves) != 0)
    printf("Cannot open curve file.\n");
}

int openCurveFile(const char* path) {
  int skipped = 0;
  int result = loadCurveFile(path, revolutionCurves, &skipped);
  if (result == -1) printf("Cannot open curve file: %s.\n", path);
  if (result == 0 && skipped > 0)
    printf("Skipped %d unusable line%s in %s.\n", skipped, skipped == 1 ? "" : "s", path);
  return result;
}
