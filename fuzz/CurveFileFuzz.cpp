// The ".apts" loader on any bytes. Besides the sanitizers' checks (no crash,
// no read past a field or a line), every load is compared with a plain
// reading of the format done here, and a load that fails must leave the
// curves exactly as they were.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "CurveFile.h"
#include "MemoryFile.h"

namespace {

using Lists = std::vector<CurvePoint>[4];

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "curve_file: %s\n", what);
  abort();
}

bool sameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool sameLists(const Lists& a, const Lists& b) {
  for (int i = 0; i < 4; ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (size_t k = 0; k < a[i].size(); ++k)
      if (!sameFloat(a[i][k].x, b[i][k].x) || !sameFloat(a[i][k].y, b[i][k].y)) return false;
  }
  return true;
}

// One field read another way: atof's value (0 without a number), usable
// when finite as a float.
bool plainNumber(const std::string& field, float& value) {
  value = static_cast<float>(atof(field.c_str()));
  return std::isfinite(value);
}

// The format read another way: lines split at line feeds (a CR ending a
// line dropped), fields split at single spaces by a stream, each field
// converted on its own.
void expectedLists(const std::string& text, Lists& lists) {
  for (auto& list : lists) list.clear();
  int current = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end == std::string::npos ? text.size() : end + 1;
    if (line == "-") {
      if (current < 3) ++current;
      continue;
    }
    std::istringstream fields(line);
    std::string x, y;
    CurvePoint point;
    const bool hasX = static_cast<bool>(std::getline(fields, x, ' '));
    const bool hasY = hasX && std::getline(fields, y, ' ');
    if (hasY && plainNumber(x, point.x) && plainNumber(y, point.y)) lists[current].push_back(point);
  }
  for (int i = 1; i < 4; ++i)
    if (lists[i].empty()) lists[i] = lists[i - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  // What the last input left, so each load starts from some earlier curves.
  static Lists lists = {{{9, 9}}, {{8, 8}}, {}, {{7, 7}}};

  file.set(data, size);
  Lists expected;
  expectedLists(std::string(reinterpret_cast<const char*>(data), size), expected);
  // Every file that opens replaces the curves, one without a point too.
  if (loadCurveFile(file.path.c_str(), lists) != 0) fail("a readable file gave the wrong result");
  if (!sameLists(lists, expected)) fail("the curves differ from the file's points");

  // A load that fails part-way (a folder opens, but reading it fails) keeps
  // the curves just read.
  Lists before;
  for (int i = 0; i < 4; ++i) before[i] = lists[i];
  if (loadCurveFile("/", lists) != -1) fail("a folder loaded as a curve file");
  if (!sameLists(lists, before)) fail("a failed load changed the curves");
  return 0;
}
