/*
 * Reads a grading sheet's bytes and turns them into UTF-8 text, with a map from each text byte
 * back to the file byte it came from. That text is split into rows of fields, and each field
 * remembers its own byte span. fill finds the sheet's kind by its header titles, matches student
 * rows to results by site id, and records each new grade cell as a Change of a span. text then
 * copies the original bytes around those spans. read or parse must succeed before fill, and fill
 * before text; each fill call starts its lists and changes afresh.
 */
#include "Gradebook.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {
// Strips only spaces and tabs at both ends; a field of nothing but blanks gives the empty string,
// which callers take as no value.
std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `word` stands in `text` on its own: "10234" in "Smith (10234)"
// and in "smith_10234_55_a.frag", not in "110234".
bool hasWord(const std::string& text, const std::string& word) {
  auto alnum = [](char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  // Searches again from one past each hit, so a later occurrence is still tried after an earlier
  // one fails its bounds: "10234" in "110234_10234" fails at 1 and matches at 7.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    size_t end = at + word.size();
    if ((at == 0 || !alnum(text[at - 1])) && (end == text.size() || !alnum(text[end]))) return true;
  }
  return false;
}

// Points as a sheet takes them: at most two decimals, no trailing zeros,
// with the sheet's own decimal mark.
std::string pointsText(double points, bool comma) {
  char text[64];
  // Rounds to two decimals before dropping zeros: 10 gives "10.00", then "10." and "10"; 3.333
  // gives "3.33", or "3,33" with a comma.
  snprintf(text, sizeof text, "%.2f", points);
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  if (shown.back() == '.') shown.pop_back();
  if (comma) std::replace(shown.begin(), shown.end(), '.', ',');
  return shown;
}

// Picks one to four bytes by the code point's range; parse passes at most 0x10FFFF and no
// surrogate, since it turns lone surrogates into U+FFFD.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}
}  // namespace

// Reads raw bytes so that parse sees any byte order mark and line ends unchanged; a failed open
// and a failed read give the same message.
bool Gradebook::read(const std::string& name, std::string& error) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    error = "cannot read the gradebook \"" + name + "\"";
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read the gradebook \"" + name + "\"";
    return false;
  }
  return parse(bytes, name, error);
}

bool Gradebook::parse(const std::string& bytes, const std::string& name, std::string& error) {
  // Every member is reset, so one Gradebook can parse again; `original` keeps the byte order mark,
  // which text copies back because its copy starts at byte 0.
  original = bytes;
  file = name;
  text_.clear();
  offsets.clear();
  encoding = Encoding::Utf8;
  size_t start = 0;
  // Only these three marks are known; with none the file is taken as UTF-8, and a UTF-8 mark is
  // left out of `text_` but still counted by `offsets`.
  if (original.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    start = 3;
  } else if (original.compare(0, 2, "\xFF\xFE") == 0) {
    encoding = Encoding::Utf16Le;
    start = 2;
  } else if (original.compare(0, 2, "\xFE\xFF") == 0) {
    encoding = Encoding::Utf16Be;
    start = 2;
  }
  if (encoding == Encoding::Utf8) {
    // UTF-16 without a mark has a zero byte in every ASCII character's code unit, and splitting
    // such bytes as UTF-8 would misread every field, so any NUL refuses the sheet.
    if (original.find('\0') != std::string::npos) {
      error = "the gradebook \"" + file +
              "\" holds NUL bytes: UTF-16 text without a byte order mark? Save it again as "
              "CSV or as Unicode text";
      return false;
    }
    text_ = original.substr(start);
    // Text byte j came from file byte j + start; running to the size inclusive gives the end entry
    // that a change ending at the text's end looks up.
    for (size_t i = start; i <= original.size(); ++i) offsets.push_back(i);
  } else {
    // Every byte of a character's UTF-8 comes from the first byte of its
    // code units; an odd last byte is past the text, and kept as it was.
    auto unit = [&](size_t at) {
      unsigned char a = original[at], b = original[at + 1];
      return encoding == Encoding::Utf16Le ? unsigned(a | b << 8) : unsigned(a << 8 | b);
    };
    size_t at = start;
    while (at + 1 < original.size()) {
      unsigned code = unit(at);
      size_t next = at + 2;
      // A high surrogate joins the next unit only when that unit is a low one: 0xD801 then 0xDC37
      // give 0x10000 + (1 << 10) + 0x37 = 0x10437.
      if (code >= 0xD800 && code < 0xDC00 && next + 1 < original.size()) {
        unsigned low = unit(next);
        if (low >= 0xDC00 && low < 0xE000) {
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          next += 2;
        }
      }
      // A surrogate still alone, high or low, becomes U+FFFD so the decoded text is valid UTF-8;
      // the file's bytes themselves are not changed.
      if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
      size_t before = text_.size();
      appendUtf8(text_, code);
      // One entry per UTF-8 byte just appended, so `text_` and `offsets` grow in step.
      offsets.insert(offsets.end(), text_.size() - before, at);
      at = next;
    }
    offsets.push_back(at);
  }
  split();
  // A sheet needs a header row; after a "sep=" line that means at least two rows.
  if (rows.size() <= firstRow) {
    error = "the gradebook \"" + file + "\" is empty";
    return false;
  }
  return true;
}

// Each field keeps its unquoted value and a byte span that includes its quotes, so set can replace
// exactly the cell's bytes.
void Gradebook::split() {
  rows.clear();
  firstRow = 0;
  size_t lineEnd = std::min(text_.find_first_of("\r\n"), text_.size());
  // A spreadsheet's own hint of the separator, "sep=;", is a row of its own.
  if (lineEnd == 5 && text_.compare(0, 4, "sep=") == 0) {
    // A first line of exactly five bytes starting "sep=" gives its last character as the
    // separator, whatever it is.
    separator = text_[4];
    firstRow = 1;
  } else {
    // The separator of the header: the most frequent of the three outside
    // quotes (a title holds no tab, and hardly ever several of the others).
    int count[3] = {0, 0, 0};
    const char kinds[3] = {',', ';', '\t'};
    bool quoted = false;
    for (size_t i = 0; i < lineEnd; ++i) {
      if (text_[i] == '"') quoted = !quoted;
      for (int k = 0; k < 3 && !quoted; ++k) count[k] += text_[i] == kinds[k];
    }
    // Ties keep the earlier kind, comma before semicolon before tab, and a header with none of
    // them is read as comma-separated.
    int best = 0;
    for (int k = 1; k < 3; ++k)
      if (count[k] > count[best]) best = k;
    separator = kinds[best];
  }
  size_t at = 0;
  Row row;
  while (at < text_.size()) {
    Field field;
    field.begin = at;
    if (text_[at] == '"') {
      field.quoted = true;
      ++at;
      // Inside quotes, separators and line ends belong to the value and a doubled quote stands for
      // one; a quote left open runs to the end of the text.
      while (at < text_.size()) {
        if (text_[at] == '"') {
          if (at + 1 < text_.size() && text_[at + 1] == '"') {
            field.value += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field.value += text_[at++];
      }
    }
    // Unquoted, or what follows a closing quote up to the separator.
    while (at < text_.size() && text_[at] != separator && text_[at] != '\r' && text_[at] != '\n')
      field.value += text_[at++];
    // The span ends at the separator or line end, covering both quotes and anything written after
    // the closing one.
    field.end = at;
    row.push_back(field);
    if (at < text_.size() && text_[at] == separator) {
      ++at;
      // A separator as the text's last byte would end the loop with its empty field unrecorded;
      // before a line end the next pass records that field instead.
      if (at == text_.size()) row.push_back(Field{at, at, "", false});
      continue;
    }
    // CR LF, a lone CR and a lone LF each end one row; a blank line becomes a row of one empty
    // field.
    if (at < text_.size() && text_[at] == '\r') ++at;
    if (at < text_.size() && text_[at] == '\n') ++at;
    rows.push_back(row);
    row.clear();
  }
  // Keeps the last row when the text has no final line break.
  if (!row.empty()) rows.push_back(row);
}

// Titles match after trimming blanks, with case and inner spaces exact; the first match wins, and
// -1 means none.
int Gradebook::column(const std::string& title) const {
  const Row& header = rows[firstRow];
  for (size_t i = 0; i < header.size(); ++i)
    if (trimmed(header[i].value) == title) return int(i);
  return -1;
}

// Lines and columns count from 1 in the decoded text; CR LF is one break, and only a UTF-8
// character's first byte moves the column, so UTF-16 places count characters, not bytes.
std::string Gradebook::place(size_t at) const {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < at && i < text_.size(); ++i) {
    char c = text_[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

bool Gradebook::points(const Field& field, const std::string& what, double& value,
                       std::string& error) {
  // After trimming, accepts an optional sign, at least one digit, then optionally one '.' or ','
  // with at least one digit after it: "10", "+7,5" and "0.25" pass; "10.", ".5" and "1e3" fail.
  const std::string t = trimmed(field.value);
  size_t at = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
  size_t digits = at;
  while (digits < t.size() && isDigit(t[digits])) ++digits;
  size_t mark = digits, fraction = 0;
  if (mark < t.size() && (t[mark] == '.' || t[mark] == ',')) {
    while (mark + 1 + fraction < t.size() && isDigit(t[mark + 1 + fraction])) ++fraction;
  }
  const bool whole =
      digits > at && (mark == t.size() || (fraction > 0 && mark + 1 + fraction == t.size()));
  const std::string shown = what + " \"" + field.value + "\"";
  if (!whole) {
    error = place(field.begin) + ": " +
            (t.empty() ? what + " is empty" : shown + " is not a number of points");
    return false;
  }
  std::string number = t;
  bool comma = mark < t.size() && t[mark] == ',';
  // "1,000" between commas was quoted as much by a program that writes
  // thousands so as by one that writes a decimal comma: not a guess to
  // make.
  // Between semicolons or tabs, a comma is the decimal mark.
  if (comma && separator == ',' && fraction == 3) {
    error = place(field.begin) + ": " + shown +
            " could have a thousands separator or a decimal comma: write it with a decimal "
            "point, or with none";
    return false;
  }
  // strtod always gets a decimal point, whichever mark the sheet used.
  if (comma) number[mark] = '.';
  value = strtod(number.c_str(), nullptr);
  // "-0" passes, since -0.0 is not below zero.
  if (value < 0) {
    error = place(field.begin) + ": " + shown + " is negative";
    return false;
  }
  // Set only on success, so it holds the mark of the value last read, which fill copies right
  // after each read.
  decimalComma = comma;
  return true;
}

void Gradebook::set(const Row& row, int index, const std::string& value) {
  assert(size_t(index) < row.size());
  const Field& field = row[size_t(index)];
  // A cell quoted before stays quoted, and one whose value holds the separator, a quote or a line
  // end gets quotes: with ',' separating, 7,5 is written inside quotes.
  bool quote =
      field.quoted || value.find_first_of(std::string("\"\r\n") + separator) != std::string::npos;
  changes.push_back({field.begin, field.end, quote ? "\"" + value + "\"" : value});
}

// Case points count only when there is at least one case, none is negative and their total is
// above zero: a passed 2-point case and a failed 3-point case give 2 / 5 = 0.4; otherwise the
// passed share of casesTotal, or 0.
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

bool Gradebook::isVerdict(const std::string& status) {
  return status == "passed" || status == "failed" || status == "compile-error" ||
         status == "missing-files";
}

bool Gradebook::fill(const ResultSet& results, const std::vector<Pending>& pending,
                     const std::string& gradeColumn, double given, std::string& error) {
  changes.clear();
  notInSheet.clear();
  noSubmission.clear();
  unfinished.clear();
  gradedTwice.clear();
  // A sheet with both "Identifier" and "Grade" is the participant kind and ignores `gradeColumn`;
  // otherwise the "ID" kind needs the named column and never reads "Maximum Grade".
  int idColumn = column("Identifier"), gradeAt = column("Grade"), maxAt = column("Maximum Grade");
  int nameAt = column("Full name");
  bool byParticipant = idColumn >= 0 && gradeAt >= 0;
  // Every student row must have at least the header's field count.
  const size_t width = rows[firstRow].size();
  double points = given;
  // Without points of its own a sheet is written with the decimal mark its
  // separator implies.
  bool pointsComma = separator == ';';
  if (!byParticipant) {
    maxAt = -1;
    idColumn = column("ID");
    nameAt = column("Student");
    if (idColumn < 0) {
      error = "the gradebook \"" + file +
              "\" has neither an \"Identifier\" and a \"Grade\" column nor an \"ID\" column";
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
  }

  std::map<std::string, std::vector<const GradedSubmission*>> byId;
  // Grouping by site id lets two downloads of one id be seen together; a submission with no site
  // id can match no row and is listed by name at once.
  for (const GradedSubmission& s : results.submissions) {
    if (s.result.siteId.empty())
      notInSheet.push_back(s.result.name);
    else
      byId[s.result.siteId].push_back(&s);
  }
  auto cutShort = [&](const Row& row) {
    error = place(row.back().end) + ": the row ends after " + std::to_string(row.size()) +
            " of the header's " + std::to_string(width) + " columns";
    return false;
  };
  // The points row, wherever it is, before any student is filled.
  size_t pointsRow = 0;
  // Only ID sheets look for this row, and only the first counts; a pointsRow of 0 means none
  // found, since the header always precedes it.
  for (size_t i = firstRow + 1; i < rows.size() && !byParticipant && !pointsRow; ++i) {
    if (trimmed(rows[i][0].value) != "Points Possible") continue;
    if (rows[i].size() < width) return cutShort(rows[i]);
    if (!this->points(rows[i][size_t(gradeAt)], "the \"Points Possible\"", points, error))
      return false;
    pointsComma = decimalComma;
    pointsRow = i;
  }
  std::set<std::string> inSheet;
  for (size_t i = firstRow + 1; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (i == pointsRow) continue;
    // Rows of no student (a blank line, a note below the table) are kept
    // and passed over; a student's row cut short is a damaged sheet.
    std::string id = size_t(idColumn) < row.size() ? trimmed(row[size_t(idColumn)].value) : "";
    if (byParticipant) {
      // Rows not starting "Participant " are not students; the 12 bytes of that prefix are cut and
      // the rest trimmed.
      if (id.rfind("Participant ", 0) != 0) continue;
      id = trimmed(id.substr(12));
    }
    if (id.empty()) continue;
    // A row with an id but fewer fields than the header stops the whole fill, leaving lists and
    // changes as far as they got.
    if (row.size() < width) return cutShort(row);
    // Every student's points are read, filled or not: a sheet is refused
    // or taken whoever was graded.
    double scale = points;
    bool comma = pointsComma;
    // Each participant row is scaled by its own maximum and written with that value's mark: 0.4 of
    // a maximum of 7,5 is written 3.
    if (maxAt >= 0) {
      if (!this->points(row[size_t(maxAt)], "the \"Maximum Grade\"", scale, error)) return false;
      comma = decimalComma;
    }
    inSheet.insert(id);
    std::string name = nameAt >= 0 ? row[size_t(nameAt)].value : "";
    std::string shown = name.empty() ? row[size_t(idColumn)].value : name + " (" + id + ")";
    auto found = byId.find(id);
    if (found == byId.end()) {
      // An id with no result is unfinished when a pending name holds it as a word, with that
      // entry's reason; otherwise it has no submission.
      auto waiting = std::find_if(pending.begin(), pending.end(),
                                  [&](const Pending& p) { return hasWord(p.name, id); });
      if (waiting != pending.end())
        unfinished.push_back(shown + ": " + waiting->why);
      else
        noSubmission.push_back(shown);
      continue;
    }
    if (found->second.size() > 1) {
      // Two downloads of one student given together: which one counts is
      // the teacher's call, not the order the folders were listed in.
      std::string folders;
      for (const GradedSubmission* s : found->second)
        folders += (folders.empty() ? "" : ", ") + s->folder;
      gradedTwice.push_back(shown + ": " + folders);
      continue;
    }
    const GradeResult& result = found->second[0]->result;
    if (!isVerdict(result.status)) {
      unfinished.push_back(shown + ": " + result.status);
      continue;
    }
    set(row, gradeAt, pointsText(earned(result) * scale, comma));
  }
  // Graded ids never met on a student row list every one of their submissions' names, then the
  // whole list is sorted.
  for (const auto& [id, graded] : byId)
    if (!inSheet.count(id))
      for (const GradedSubmission* s : graded) notInSheet.push_back(s->result.name);
  std::sort(notInSheet.begin(), notInSheet.end());
  return true;
}

std::string Gradebook::text() const {
  // Applied in file order, whatever order fill recorded them; each replaces the file bytes from
  // offsets[begin] to offsets[end], and bytes between are copied unchanged.
  std::vector<Change> ordered = changes;
  std::sort(ordered.begin(), ordered.end(),
            [](const Change& a, const Change& b) { return a.begin < b.begin; });
  std::string out;
  size_t at = 0;
  for (const Change& change : ordered) {
    const size_t begin = offsets[change.begin];
    // Spans must not overlap; set makes one per student row's cell.
    assert(begin >= at);
    out.append(original, at, begin - at);
    if (encoding == Encoding::Utf8) {
      out += change.text;
    } else {
      // Only digits, a decimal mark and quotes are ever written.
      for (char c : change.text) {
        assert(static_cast<unsigned char>(c) < 0x80);
        if (encoding == Encoding::Utf16Le) {
          out += c;
          out += '\0';
        } else {
          out += '\0';
          out += c;
        }
      }
    }
    at = offsets[change.end];
  }
  // The rest of the file, any odd last byte included, is copied as it was.
  out.append(original, at, std::string::npos);
  return out;
}
