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
bool parseField(const std::string& field, float& value, bool& number) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const char* text = field.c_str();
  char* end = nullptr;
  value = static_cast<float>(cLocale ? strtod_l(text, &end, cLocale) : strtod(text, &end));
  const bool finite = std::isfinite(value);
  number = number || (end != text && finite);
  return finite;
}

// The line is cut at every single space: two spaces in a row, or one at the
// start, give an empty field (worth 0); a space at the very end gives none.
// Only the first two fields are converted, each on its own copy, so a number
// never runs into the next field.
// `number` is set when a field read starts with a finite number, whether
// or not the line makes a point.
bool parsePoint(const std::string& line, CurvePoint& point, bool& number) {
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
  if (count < 2) {
    float ignored;
    parseField(fields[0], ignored, number);
    return false;
  }
  bool finiteX = parseField(fields[0], point.x, number);
  bool finiteY = parseField(fields[1], point.y, number);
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
  bool number = false;
  std::string line;
  while (std::getline(in, line)) {
    // Files written on another system end their lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "-") {
      if (current < 3) ++current;
      continue;
    }
    CurvePoint point;
    if (parsePoint(line, point, number))
      read[current].push_back(point);
    else if (!line.empty())
      ++unusable;
  }
  if (in.bad()) return -1;
  for (int i = 1; i < 4; ++i)
    if (read[i].empty()) read[i] = read[i - 1];
  // A file from which not one number can be read (an empty file, words, a
  // picture picked by mistake) holds no curve at all: keep what is shown.
  // Any other file is a curve, even one of a single point or of points
  // that coincide, which sweeps no surface.
  if (!number) return -2;
  for (int i = 0; i < 4; ++i) lists[i].swap(read[i]);
  if (skipped) *skipped = unusable;
  return 0;
}

void openDefaultCurveFile() {
  // Only a file that cannot be opened is reported at start-up. One without
  // a number leaves the curves empty, as they are before any load, and the
  // shape draws nothing either way.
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
