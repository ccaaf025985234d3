/*
 * Converts grading settings, case results and whole grade results to and from JSON through the
 * JSON library's to_json and from_json hooks, and reads a result file back through
 * ResultJson::parse. Writing goes from GradeResult down through its settings and cases, and
 * reading goes the other way, with every member optional. A file is accepted only when it is an
 * object of the expected format, is marked complete, and names a submission and a status. Any
 * library exception, from the syntax or from a member of the wrong kind, becomes the error text
 * instead.
 */
#include "ResultJson.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// Sets `field` from `key` when the member is there and not null; a value
// of another kind throws, which makes the file unreadable.
template <class T>
void read(const Json& j, const char* key, T& field) {
  // A missing or null member leaves the field as it was, so a default set by the type survives a
  // partial file.
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) it->get_to(field);
}

}  // namespace

void to_json(Json& j, const GradeSettings& s) {
  j = Json{{"reference", s.reference}, {"program", s.program}, {"tolerance", s.tolerance},
           {"max_share", s.maxShare},  {"width", s.width},     {"height", s.height},
           {"quality", s.quality},     {"shapes", s.shapes},   {"views", s.views},
           {"version", s.version}};
}

void from_json(const Json& j, GradeSettings& s) {
  read(j, "reference", s.reference);
  read(j, "program", s.program);
  read(j, "tolerance", s.tolerance);
  read(j, "max_share", s.maxShare);
  read(j, "width", s.width);
  read(j, "height", s.height);
  read(j, "quality", s.quality);
  read(j, "shapes", s.shapes);
  read(j, "views", s.views);
  read(j, "version", s.version);
}

void to_json(Json& j, const CaseResult& c) {
  j = Json{{"name", c.name},
           {"id", c.id},
           {"shape", c.shape},
           {"view", c.view},
           {"passed", c.passed},
           {"share", c.share},
           {"max", c.max},
           {"mean", c.mean},
           {"share_case", c.shareCase},
           {"covered", c.covered},
           {"student", c.student},
           {"reference", c.reference},
           {"difference", c.difference}};
}

void from_json(const Json& j, CaseResult& c) {
  read(j, "name", c.name);
  read(j, "id", c.id);
  read(j, "shape", c.shape);
  read(j, "view", c.view);
  read(j, "passed", c.passed);
  read(j, "share", c.share);
  read(j, "max", c.max);
  read(j, "mean", c.mean);
  read(j, "share_case", c.shareCase);
  read(j, "covered", c.covered);
  read(j, "student", c.student);
  read(j, "reference", c.reference);
  read(j, "difference", c.difference);
}

void to_json(Json& j, const GradeResult& r) {
  // The grading date is stored inside the settings object rather than at the top, and from_json
  // reads it back from there.
  Json settings = r.settings;
  settings["date"] = r.date;
  // The worst case's index also picks which case's share_case is written as worst_share.
  int worst = r.worstCase();
  // Seconds are rounded to three decimals: 1.23456 becomes round(1234.56) / 1000 = 1.235.
  j = Json{{"format", ResultJson::kFormat},
           {"name", r.name},
           {"path", r.path},
           {"status", r.status},
           {"message", r.message},
           {"compile_log", r.compileLog},
           {"settings", settings},
           {"grade_key", r.settings.key()},
           // Milliseconds are all a time on a shared machine is worth.
           {"seconds", std::round(r.seconds * 1000) / 1000},
           {"cases_passed", r.casesPassed()},
           {"cases_total", r.casesTotal},
           // The summary figures are derived from the cases, for readers of
           // the file alone; null when no case was drawn.
           {"worst_share", worst < 0 ? Json() : Json(r.cases[size_t(worst)].shareCase)},
           {"mean_share", worst < 0 ? Json() : Json(r.meanShare())},
           {"worst_case", worst < 0 ? Json() : Json(worst)},
           {"cases", r.cases},
           // Last, so a file cut short is never taken for a whole one.
           {"complete", true}};
}

// Only stored members are read back: cases_passed and the share summaries are skipped, since the
// GradeResult methods derive them from the cases.
void from_json(const Json& j, GradeResult& r) {
  read(j, "name", r.name);
  read(j, "path", r.path);
  read(j, "status", r.status);
  read(j, "message", r.message);
  read(j, "compile_log", r.compileLog);
  if (j.contains("settings")) {
    const Json& settings = j.at("settings");
    settings.get_to(r.settings);
    read(settings, "date", r.date);
  }
  read(j, "seconds", r.seconds);
  read(j, "cases_total", r.casesTotal);
  read(j, "cases", r.cases);
}

namespace ResultJson {

std::string text(const Json& json) {
  // Indents by two spaces and writes non-ASCII text as it is. Bytes that are not valid UTF-8 are
  // replaced rather than making dump throw, and a newline ends the text.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool parse(const std::string& text, GradeResult& result, std::string& error,
           std::string* gradeKey) {
  try {
    // Syntax errors throw here and reach the catch below, which makes them the error text.
    Json j = Json::parse(text);
    if (!j.is_object() || !j.contains("format")) {
      error = "not a result";
      return false;
    }
    // The whole JSON value is compared with kFormat, so a format of another type, such as a
    // string, also counts as another format.
    if (j.at("format") != kFormat) {
      error = "a result of another format (" + j.at("format").dump() + ")";
      return false;
    }
    // value() falls back to false when complete is absent, so an object without complete set to
    // true is refused.
    if (j.value("complete", false) != true) {
      error = "the result is not complete";
      return false;
    }
    // The result is built in a local first, so `result` is left untouched by any failure before
    // the move.
    GradeResult read = j.get<GradeResult>();
    if (read.name.empty() || read.status.empty()) {
      error = "the result has no name or no status";
      return false;
    }
    // grade_key is optional, and an absent one yields an empty key.
    if (gradeKey) *gradeKey = j.value("grade_key", "");
    result = std::move(read);
    return true;
  } catch (const Json::exception& e) {
    error = e.what();
    return false;
  }
}

bool readFile(const std::string& path, GradeResult& result, std::string& error,
              std::string* gradeKey) {
  // The whole file is read before the stream is checked. A file that cannot be opened gives an
  // empty text and is reported by the is_open test, not as a parse error.
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    error = "Cannot read \"" + path + "\"";
    return false;
  }
  if (!parse(text, result, error, gradeKey)) {
    // The parse error keeps its own text, prefixed with the path.
    error = "Cannot read \"" + path + "\": " + error;
    return false;
  }
  return true;
}

}  // namespace ResultJson
