#include "CurveFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

std::vector<CurvePoint> revolutionCurves[4];

namespace {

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
  point.x = static_cast<float>(atof(fields[0].c_str()));
  point.y = static_cast<float>(atof(fields[1].c_str()));
  return true;
}

}  // namespace

int loadCurveFile(const char* path, std::vector<CurvePoint> (&lists)[4]) {
  std::ifstream in(path);
  if (!in) return -1;
  // Read into new lists and replace the old ones only once the whole file
  // has been read, so a file that fails half-way keeps the surface as it was.
  std::vector<CurvePoint> read[4];
  int current = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Files written on another system end their lines with CR LF.
    if (!line.empty() && line.back() == '\r' && !in.eof()) line.pop_back();
    if (line == "-") {
      if (current < 3) ++current;
      continue;
    }
    CurvePoint point;
    if (parsePoint(line, point)) read[current].push_back(point);
  }
  if (in.bad()) return -1;
  for (int i = 1; i < 4; ++i)
    if (read[i].empty()) read[i] = read[i - 1];
  for (int i = 0; i < 4; ++i) lists[i].swap(read[i]);
  return 0;
}

void openDefaultCurveFile() {
  if (loadCurveFile("curves/sample1_curve.apts", revolutionCurves) != 0)
    printf("Cannot open curve file.\n");
}

int openCurveFile(const char* path) {
  int result = loadCurveFile(path, revolutionCurves);
  if (result != 0) printf("Cannot open curve file: %s.\n", path);
  return result;
}
