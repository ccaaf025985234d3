/*
 * Writes a grade result as JSON text by hand, in a fixed line layout, and reads a short summary
 * back from such a file without a JSON parser. toJson puts each top-level member on its own line
 * after two spaces of indent, and starts each case on a line of its own with its name. rawValue
 * and readComplete find values by exactly that layout, so the three must change together. write
 * puts the text under a temporary name in the result folder and renames it over result.json.
 * readComplete accepts only a file that ends with the complete line and carries the expected grade
 * key.
 */
#include "ResultWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {
// Numbers use printf's %.9g by default, nine significant digits: 0.1 prints as 0.1 and 1/3 as
// 0.333333333.
std::string number(double value, const char* format = "%.9g") {
  char text[64];
  snprintf(text, sizeof text, format, value);
  return text;
}

std::string triple(const double* v) {
  return "[" + number(v[0]) + ", " + number(v[1]) + ", " + number(v[2]) + "]";
}

std::string triple(const int* v) {
  return "[" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) +
         "]";
}

// Length of the UTF-8 sequence starting at `s`, or 0 when it is not one.
size_t utf8Length(const unsigned char* s, size_t left) {
  // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so it opens a two-byte sequence. A
  // byte of the form 10xxxxxx or 11111xxx matches none of the tests and gives 0.
  size_t n = s[0] < 0x80         ? 1
             : (s[0] >> 5) == 6  ? 2
             : (s[0] >> 4) == 14 ? 3
             : (s[0] >> 3) == 30 ? 4
                                 : 0;
  // A sequence that runs past the end, or whose following byte is not 10xxxxxx, is refused.
  // quote() then replaces only its first byte and tries again at the next.
  if (n == 0 || n > left) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((s[k] & 0xC0) != 0x80) return 0;
  return n;
}

// The raw text after `"key": ` in our own file, or empty.
std::string rawValue(const std::string& json, const std::string& key) {
  // A newline followed by exactly two spaces matches only the top-level members as toJson lays
  // them out. Settings keys and case fields follow longer indents or share a line, so they are
  // never found here.
  std::string needle = "\n  \"" + key + "\": ";
  size_t at = json.find(needle);
  if (at == std::string::npos) return "";
  at += needle.size();
  // The value runs to the end of its line: the line "cases_passed": 3, gives 3 once the trailing
  // comma is dropped.
  size_t end = json.find('\n', at);
  std::string value = json.substr(at, end == std::string::npos ? std::string::npos : end - at);
  if (!value.empty() && value.back() == ',') value.pop_back();
  return value;
}

// Undoes quote() for the escapes it writes (\uXXXX only below 0x80 is read back).
std::string unquote(const std::string& text) {
  std::string out;
  // Anything that does not start with a quote, such as null or an empty value, yields an empty
  // string.
  if (text.size() < 2 || text.front() != '"') return out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    // A backslash in the last two places, just before the closing quote, is kept as a plain
    // character.
    if (c != '\\' || i + 2 >= text.size()) {
      out += c;
      continue;
    }
    char e = text[++i];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'u': {
        // Reads the four hex digits after the u. A code of 0x80 or above comes back as a question
        // mark, since quote() writes this escape only for control bytes.
        long code = strtol(text.substr(i + 1, 4).c_str(), nullptr, 16);
        out += code < 0x80 ? char(code) : '?';
        i += 4;
        break;
      }
      default:
        out += e;
    }
  }
  return out;
}
}  // namespace

// Valid multi-byte UTF-8 passes through unchanged. A byte that starts no valid sequence is
// replaced by a fixed three-byte sequence, so the output stays valid UTF-8.
std::string ResultWriter::quote(const std::string& text) {
  std::string out = "\"";
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t size = text.size();
  for (size_t i = 0; i < size;) {
    unsigned char c = s[i];
    size_t n = utf8Length(s + i, size - i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(text, i, n);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += char(c);
    }
    i += n;
  }
  return out + "\"";
}

// The format is fixed at 1 here, the value readComplete requires.
std::string ResultWriter::toJson(const GradeResult& r) {
  const GradeSettings& s = r.settings;
  std::ostringstream j;
  j << "{\n";
  j << "  \"format\": 1,\n";
  j << "  \"name\": " << quote(r.name) << ",\n";
  j << "  \"path\": " << quote(r.path) << ",\n";
  j << "  \"status\": " << quote(r.status) << ",\n";
  j << "  \"message\": " << quote(r.message) << ",\n";
  j << "  \"compile_log\": " << quote(r.compileLog) << ",\n";
  j << "  \"files_digest\": " << quote(r.files) << ",\n";
  j << "  \"settings\": {\"reference\": " << quote(s.reference)
    << ", \"program\": " << quote(s.program) << ", \"tolerance\": " << number(s.tolerance)
    << ", \"max_share\": " << number(s.maxShare)
    << ", \"max_share_floor\": " << number(s.maxShareFloor) << ",\n";
  j << "               \"width\": " << s.width << ", \"height\": " << s.height
    << ", \"quality\": " << quote(s.quality) << ", \"shapes\": [";
  for (size_t i = 0; i < s.shapes.size(); ++i) j << (i ? ", " : "") << quote(s.shapes[i]);
  j << "], \"views\": " << s.views.size() << ", \"view_names\": [";
  for (size_t i = 0; i < s.views.size(); ++i) j << (i ? ", " : "") << quote(s.views[i].name);
  j << "], \"setups\": [";
  for (size_t i = 0; i < s.setups.size(); ++i) j << (i ? ", " : "") << quote(s.setups[i].name);
  j << "],\n               \"case_names\": [";
  // The planned cases come from the settings, so their names and points are written even for cases
  // that were never drawn, and a negative point value is written as null.
  const std::vector<GradeSettings::Case> planned = s.cases();
  for (size_t i = 0; i < planned.size(); ++i) j << (i ? ", " : "") << quote(planned[i].name);
  j << "], \"case_points\": [";
  for (size_t i = 0; i < planned.size(); ++i)
    j << (i ? ", " : "") << (planned[i].points < 0 ? "null" : number(planned[i].points));
  j << "],\n";
  j << "               \"time\": " << number(s.time) << ", \"renderer\": " << quote(s.renderer)
    << ",\n";
  j << "               \"version\": " << quote(s.version) << ", \"date\": " << quote(r.date)
    << "},\n";
  j << "  \"grade_key\": " << quote(s.key()) << ",\n";
  j << "  \"seconds\": " << number(r.seconds, "%.3f") << ",\n";
  j << "  \"cases_passed\": " << r.casesPassed() << ",\n";
  j << "  \"cases_total\": " << r.casesTotal << ",\n";
  int worst = r.worstCase();
  // With no case drawn, every summary figure is null, which readComplete turns into -1 for
  // worst_share.
  if (worst < 0) {
    j << "  \"worst_share\": null,\n  \"worst_share_shape\": null,\n  \"worst_share_floor\": "
         "null,\n"
      << "  \"mean_share\": null,\n  \"worst_case\": null,\n";
  } else {
    // mean_share is the plain average of each case's shareCase: 0.1 and 0.3 give 0.2.
    double mean = 0;
    for (const CaseResult& c : r.cases) mean += c.shareCase;
    mean /= double(r.cases.size());
    j << "  \"worst_share\": " << number(r.cases[worst].shareCase) << ",\n";
    // The worst shape and floor figures are maxima over all cases, starting from 0.
    double shape = 0, floor = 0;
    for (const CaseResult& c : r.cases) {
      shape = std::max(shape, c.shareShape);
      floor = std::max(floor, c.shareFloor);
    }
    j << "  \"worst_share_shape\": " << number(shape) << ",\n";
    j << "  \"worst_share_floor\": " << number(floor) << ",\n";
    j << "  \"mean_share\": " << number(mean) << ",\n";
    j << "  \"worst_case\": " << worst << ",\n";
  }
  j << "  \"cases\": [";
  for (size_t i = 0; i < r.cases.size(); ++i) {
    const CaseResult& c = r.cases[i];
    // Each case begins on its own line with its name member, and readComplete counts these lines
    // to find the worst case's name.
    j << (i ? ",\n" : "\n");
    j << "    {\"name\": " << quote(c.name) << ", \"id\": " << quote(c.id)
      << ", \"shape\": " << quote(c.shape) << ", \"view\": " << c.view
      << ", \"setup\": " << quote(c.setup) << ", \"passed\": " << (c.passed ? "true" : "false")
      << ",\n";
    j << "     \"share\": " << triple(c.share) << ", \"max\": " << triple(c.max)
      << ", \"mean\": " << triple(c.mean) << ",\n";
    j << "     \"share_case\": " << number(c.shareCase) << ", \"covered\": " << c.covered << ",\n";
    j << "     \"share_shape\": " << number(c.shareShape)
      << ", \"share_floor\": " << number(c.shareFloor) << ", \"covered_shape\": " << c.coveredShape
      << ", \"covered_floor\": " << c.coveredFloor
      << ", \"points\": " << (c.points < 0 ? "null" : number(c.points)) << ",\n";
    j << "     \"student\": " << quote(c.student) << ", \"reference\": " << quote(c.reference)
      << ", \"difference\": " << quote(c.difference) << "}";
  }
  // An empty list closes on the same line as its opening bracket.
  j << (r.cases.empty() ? "],\n" : "\n  ],\n");
  // Written last, in exactly the bytes readComplete compares against the end of the file.
  j << "  \"complete\": true\n}\n";
  return j.str();
}

bool ResultWriter::write(const std::string& folder, const GradeResult& result, std::string& error) {
  // The temporary name sits in the same folder, so the rename stays on one file system. It carries
  // the process id, so two processes writing into one folder use different names.
  std::string final = folder + "/result.json";
  std::string temporary = folder + "/.result.json." + std::to_string(getpid());
  std::string text = toJson(result);
  FILE* file = fopen(temporary.c_str(), "wb");
  if (!file) {
    error = "cannot write " + temporary + ": " + strerror(errno);
    return false;
  }
  // No fsync: the rename is what keeps a half-written result from looking
  // complete when a grade is cut short, and after a machine's crash a torn
  // file lacks the closing "complete" line and is graded again; a sync
  // would instead wait for every picture of the submission to reach the
  // disk.
  bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose is checked too, because buffered data may fail to reach the file only there. Either
  // failure skips the rename.
  ok = fclose(file) == 0 && ok;
  if (!ok || rename(temporary.c_str(), final.c_str()) != 0) {
    error = "cannot write " + final + ": " + strerror(errno);
    // On any failure the temporary file is removed and any earlier result.json is left as it was.
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ResultWriter::readComplete(const std::string& file, const std::string& key, Summary& summary) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string json = buffer.str();
  // The file must end with exactly these bytes as toJson writes them. A torn file, or one written
  // with other indentation, is treated as not complete.
  const std::string end = "\n  \"complete\": true\n}\n";
  if (json.size() < end.size() || json.compare(json.size() - end.size(), end.size(), end) != 0)
    return false;
  // A result written under another grade key, or in another format, is refused.
  if (rawValue(json, "format") != "1" || unquote(rawValue(json, "grade_key")) != key) return false;
  summary.status = unquote(rawValue(json, "status"));
  summary.message = unquote(rawValue(json, "message"));
  summary.path = unquote(rawValue(json, "path"));
  summary.files = unquote(rawValue(json, "files_digest"));
  summary.casesPassed = atoi(rawValue(json, "cases_passed").c_str());
  summary.casesTotal = atoi(rawValue(json, "cases_total").c_str());
  std::string worst = rawValue(json, "worst_share");
  // -1 stands for no share, when the member is null or absent.
  summary.worstShare = worst.empty() || worst == "null" ? -1 : atof(worst.c_str());
  std::string index = rawValue(json, "worst_case");
  if (!index.empty() && index != "null") {
    // The n-th case's name: each case starts its own line with its name.
    int n = atoi(index.c_str());
    size_t at = json.find("\n  \"cases\": [");
    // Counting from the cases line, the loop finds n + 1 case openings: for worst_case 2 it stops
    // at the third case.
    for (int k = 0; k <= n && at != std::string::npos; ++k)
      at = json.find("\n    {\"name\": ", at + 1);
    if (at != std::string::npos) {
      at += strlen("\n    {\"name\": ");
      // The name ends at the quote just before the id member. The substring keeps that quote so
      // unquote can strip both quotes.
      size_t close = json.find("\", \"id\"", at);
      if (close != std::string::npos) summary.worstCase = unquote(json.substr(at, close - at + 1));
    }
  }
  // A summary counts as read only when it has a status.
  return !summary.status.empty();
}
