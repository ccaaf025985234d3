#include "Gradebook.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace {
std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool number(const std::string& text, double& value) {
  std::string t = trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  value = strtod(t.c_str(), &end);
  return end && *end == '\0';
}

// Points as a sheet takes them: at most two decimals, no trailing zeros.
std::string pointsText(double points) {
  char text[64];
  snprintf(text, sizeof text, "%.2f", points);
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  if (shown.back() == '.') shown.pop_back();
  return shown;
}
}  // namespace

bool Gradebook::read(const std::string& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the gradebook \"" + file + "\"";
    return false;
  }
  original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read the gradebook \"" + file + "\"";
    return false;
  }
  parse();
  if (rows.empty()) {
    error = "the gradebook \"" + file + "\" is empty";
    return false;
  }
  return true;
}

void Gradebook::parse() {
  rows.clear();
  size_t at = original.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  Row row;
  while (at < original.size()) {
    Field field;
    field.begin = at;
    if (original[at] == '"') {
      field.quoted = true;
      ++at;
      while (at < original.size()) {
        if (original[at] == '"') {
          if (at + 1 < original.size() && original[at + 1] == '"') {
            field.value += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field.value += original[at++];
      }
    }
    // Unquoted, or what follows a closing quote up to the separator.
    while (at < original.size() && original[at] != ',' && original[at] != '\r' &&
           original[at] != '\n')
      field.value += original[at++];
    field.end = at;
    row.push_back(field);
    if (at < original.size() && original[at] == ',') {
      ++at;
      if (at == original.size()) row.push_back(Field{at, at, "", false});
      continue;
    }
    if (at < original.size() && original[at] == '\r') ++at;
    if (at < original.size() && original[at] == '\n') ++at;
    rows.push_back(row);
    row.clear();
  }
  if (!row.empty()) rows.push_back(row);
}

int Gradebook::column(const std::string& title) const {
  const Row& header = rows[0];
  for (size_t i = 0; i < header.size(); ++i)
    if (trimmed(header[i].value) == title) return int(i);
  return -1;
}

void Gradebook::set(const Row& row, int index, const std::string& value) {
  if (size_t(index) < row.size()) {
    const Field& field = row[size_t(index)];
    changes.push_back({field.begin, field.end, field.quoted ? "\"" + value + "\"" : value});
  } else {
    // A row cut short: the missing cells are added empty before it.
    size_t end = row.back().end;
    changes.push_back({end, end, std::string(size_t(index) + 1 - row.size(), ',') + value});
  }
}

double Gradebook::earned(const GradeResult& result) {
  bool own = !result.cases.empty();
  double got = 0, all = 0;
  for (const CaseResult& c : result.cases) {
    own = own && c.points >= 0;
    got += c.passed ? c.points : 0;
    all += c.points;
  }
  if (own && all > 0) return got / all;
  return result.casesTotal > 0 ? double(result.casesPassed()) / result.casesTotal : 0;
}

bool Gradebook::fill(const ResultSet& results, const std::string& gradeColumn, double points,
                     std::string& error) {
  changes.clear();
  notInSheet.clear();
  noSubmission.clear();
  int idColumn = column("Identifier"), gradeAt = column("Grade"), maxAt = column("Maximum Grade");
  int nameAt = column("Full name");
  bool byParticipant = idColumn >= 0 && gradeAt >= 0;
  int pointsRow = -1;
  if (!byParticipant) {
    idColumn = column("ID");
    nameAt = column("Student");
    if (idColumn < 0) {
      error =
          "the gradebook has neither an \"Identifier\" and a \"Grade\" column nor an \"ID\" "
          "column";
      return false;
    }
    if (gradeColumn.empty()) {
      error =
          "the gradebook has a column per assignment: name the one to fill with "
          "--grade-column \"<name> (<assignment id>)\"";
      return false;
    }
    gradeAt = column(gradeColumn);
    if (gradeAt < 0) {
      error = "the gradebook has no column \"" + gradeColumn + "\"";
      return false;
    }
    for (size_t i = 1; i < rows.size(); ++i)
      if (!rows[i].empty() && trimmed(rows[i][0].value) == "Points Possible") {
        pointsRow = int(i);
        double possible = 0;
        if (size_t(gradeAt) < rows[i].size() && number(rows[i][size_t(gradeAt)].value, possible))
          points = possible;
      }
  }

  std::map<std::string, const GradeResult*> byId;
  for (const GradedSubmission& s : results.submissions) {
    if (s.result.siteId.empty() || !byId.emplace(s.result.siteId, &s.result).second)
      notInSheet.push_back(s.result.name);
  }
  std::map<std::string, bool> filled;
  for (size_t i = 1; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (int(i) == pointsRow || size_t(idColumn) >= row.size()) continue;
    std::string id = trimmed(row[size_t(idColumn)].value);
    if (byParticipant) {
      if (id.rfind("Participant ", 0) != 0) continue;
      id = trimmed(id.substr(12));
    }
    if (id.empty()) continue;
    auto found = byId.find(id);
    if (found == byId.end()) {
      std::string name =
          nameAt >= 0 && size_t(nameAt) < row.size() ? row[size_t(nameAt)].value : "";
      noSubmission.push_back(name.empty() ? row[size_t(idColumn)].value : name + " (" + id + ")");
      continue;
    }
    double scale = points, maximum = 0;
    if (maxAt >= 0 && size_t(maxAt) < row.size() && number(row[size_t(maxAt)].value, maximum))
      scale = maximum;
    set(row, gradeAt, pointsText(earned(*found->second) * scale));
    filled[id] = true;
  }
  for (const auto& [id, result] : byId)
    if (!filled.count(id)) notInSheet.push_back(result->name);
  std::sort(notInSheet.begin(), notInSheet.end());
  return true;
}

std::string Gradebook::text() const {
  std::vector<Change> ordered = changes;
  std::sort(ordered.begin(), ordered.end(),
            [](const Change& a, const Change& b) { return a.begin < b.begin; });
  std::string out;
  size_t at = 0;
  for (const Change& change : ordered) {
    assert(change.begin >= at);
    out.append(original, at, change.begin - at);
    out += change.text;
    at = change.end;
  }
  out.append(original, at, std::string::npos);
  return out;
}
