#include "CurveFile.h"

#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

std::vector<CurvePoint> revolutionCurves[4];

namespace {

// Each field is read as atof reads it, so that every file written for the
// format loads: white space before the number (tabs included) is skipped,
// the longest number at the start is taken, whatever follows it is ignored,
// and a field with no number, an empty one included, is worth 0. The C
// locale's decimal point is used whatever locale the toolkit has set, so a
// file reads the same on every machine ("1,5" is 1). Only a value that is
// not finite as a float ("nan", "inf", "1e400", "1e39") makes the line
// unusable: it would spoil every vertex of the surface.
bool parseField(const std::string& field, float& value) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const char* text = field.c_str();
  value = static_cast<float>(cLocale ? strtod_l(text, nullptr, cLocale) : strtod(text, nullptr));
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
  bool finiteX = parseField(fields[0], point.x);
  bool finiteY = parseField(fields[1], point.y);
  return finiteX && finiteY;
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
  // Whatever opened and was read replaces the curves, even when it held no
  // point at all (an empty file, a picture picked by mistake): the shape
  // then draws nothing, as before any load. Only a file that cannot be read
  // keeps what is shown.
  for (int i = 0; i < 4; ++i) lists[i].swap(read[i]);
  if (skipped) *skipped = unusable;
  return 0;
}

void openDefaultCurveFile() {
  if (loadCurveFile("curves/sample1_curve.apts", revolutionCurves) == -1)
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
