/*
 * Converts grade results to and from the JSON kept for each student, through nlohmann's to_json
 * and from_json hooks for the settings, cases, probe evidence, findings and the result itself.
 * Reading is lenient about members that are missing or null, which leave the defaults in place. A
 * member of the wrong kind, or a structure that is not an object, throws instead. parse() turns
 * such a throw into a message, checks the format number, the closing "complete" flag and that name
 * and status are set, and only then hands the result back. readFile() adds the file's path to any
 * error.
 */
#include "ResultJson.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "PathBytes.h"

namespace {

// Sets `field` from `key` when the member is there and not null; a value
// of another kind throws, which makes the file unreadable.
template <class T>
void read(const Json& j, const char* key, T& field) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) it->get_to(field);
}

// A structure stored as anything but an object is as damaged as a field of
// the wrong kind.
void expectObject(const Json& j, const char* what) {
  if (!j.is_object()) throw std::invalid_argument(std::string(what) + " is not an object");
}

// Points as written: null where none were given (< 0 in memory).
Json points(double value) { return value < 0 ? Json() : Json(value); }

// This is the inverse: null reads as -1, and any other value that is not a number throws.
double points(const Json& j) { return j.is_null() ? -1 : j.get<double>(); }

}  // namespace

void to_json(Json& j, const GradeSettings& s) {
  j["reference"] = s.reference;
  j["program"] = s.program;
  j["tolerance"] = s.tolerance;
  j["max_share"] = s.maxShare;
  j["max_share_floor"] = s.maxShareFloor;
  j["width"] = s.width;
  j["height"] = s.height;
  j["quality"] = s.quality;
  j["shapes"] = s.shapes;
  // Views and setups by name only: what they draw is in the grade key.
  j["views"] = s.views.size();
  j["view_names"] = Json::array();
  for (const GradeView& view : s.views) j["view_names"].push_back(view.name);
  j["setups"] = Json::array();
  for (const Setup& setup : s.setups) j["setups"].push_back(setup.name);
  j["case_names"] = s.caseNames;
  j["case_points"] = Json::array();
  for (double p : s.casePoints) j["case_points"].push_back(points(p));
  // "deduct" is written only when the table has entries.
  if (!s.deductions.empty()) j["deduct"] = s.deductions;
  j["time"] = s.time;
  j["renderer"] = s.renderer;
  j["gl_version"] = s.glVersion;
  j["version"] = s.version;
  j["reference_warnings"] = s.referenceWarnings;
}

void from_json(const Json& j, GradeSettings& s) {
  expectObject(j, "\"settings\"");
  read(j, "reference", s.reference);
  read(j, "program", s.program);
  read(j, "tolerance", s.tolerance);
  read(j, "max_share", s.maxShare);
  // Results from before the floor had a limit of its own: the shape's.
  s.maxShareFloor = s.maxShare;
  read(j, "max_share_floor", s.maxShareFloor);
  read(j, "width", s.width);
  read(j, "height", s.height);
  read(j, "quality", s.quality);
  read(j, "shapes", s.shapes);
  // Without "views", the count the settings already hold is kept. Names past the count are
  // ignored, and views without a name keep the name turns() gave them.
  int views = int(s.views.size());
  read(j, "views", views);
  std::vector<std::string> names;
  read(j, "view_names", names);
  s.views = GradeSettings::turns(views);
  for (size_t i = 0; i < names.size() && i < s.views.size(); ++i) s.views[i].name = names[i];
  names.clear();
  read(j, "setups", names);
  // Setups are replaced only when the file names some. Otherwise the settings' own setups stay.
  if (!names.empty()) s.setups.clear();
  for (const std::string& name : names) s.setups.push_back(Setup{name});
  read(j, "case_names", s.caseNames);
  std::vector<Json> casePoints;
  read(j, "case_points", casePoints);
  // Case points are read as raw JSON so that null entries become -1. They are appended to whatever
  // casePoints already holds.
  for (const Json& p : casePoints) s.casePoints.push_back(points(p));
  if (j.contains("deduct")) read(j, "deduct", s.deductions);
  read(j, "time", s.time);
  read(j, "renderer", s.renderer);
  read(j, "gl_version", s.glVersion);
  read(j, "version", s.version);
  read(j, "reference_warnings", s.referenceWarnings);
}

void to_json(Json& j, const CaseResult& c) {
  j["name"] = c.name;
  j["id"] = c.id;
  j["shape"] = c.shape;
  j["view"] = c.view;
  j["setup"] = c.setup;
  j["passed"] = c.passed;
  j["share"] = c.share;
  j["max"] = c.max;
  j["mean"] = c.mean;
  j["share_case"] = c.shareCase;
  j["covered"] = c.covered;
  j["share_shape"] = c.shareShape;
  j["share_floor"] = c.shareFloor;
  j["covered_shape"] = c.coveredShape;
  j["covered_floor"] = c.coveredFloor;
  j["points"] = points(c.points);
  j["student"] = c.student;
  j["reference"] = c.reference;
  j["difference"] = c.difference;
  j["signed_difference"] = c.signedDifference;
}

void from_json(const Json& j, CaseResult& c) {
  expectObject(j, "a case");
  read(j, "name", c.name);
  read(j, "id", c.id);
  read(j, "shape", c.shape);
  read(j, "view", c.view);
  read(j, "setup", c.setup);
  read(j, "passed", c.passed);
  read(j, "share", c.share);
  read(j, "max", c.max);
  read(j, "mean", c.mean);
  read(j, "share_case", c.shareCase);
  read(j, "covered", c.covered);
  read(j, "share_shape", c.shareShape);
  read(j, "share_floor", c.shareFloor);
  read(j, "covered_shape", c.coveredShape);
  read(j, "covered_floor", c.coveredFloor);
  // Absent points keep the case's default, and null points read as -1.
  if (j.contains("points")) c.points = points(j.at("points"));
  read(j, "student", c.student);
  read(j, "reference", c.reference);
  read(j, "difference", c.difference);
  read(j, "signed_difference", c.signedDifference);
}

void to_json(Json& j, const ProbeEvidence& e) {
  j["probe"] = e.probe;
  j["case"] = e.caseName;
  j["how"] = e.how;
  j["before"] = {{"shape", e.beforeShape}, {"floor", e.beforeFloor}};
  j["after"] = {{"shape", e.afterShape}, {"floor", e.afterFloor}};
  // The probe's pictures where they were kept (the first finding's proof).
  if (!e.student.empty()) {
    j["student"] = e.student;
    j["reference"] = e.reference;
    j["difference"] = e.difference;
  }
}

void from_json(const Json& j, ProbeEvidence& e) {
  expectObject(j, "a finding's evidence");
  read(j, "probe", e.probe);
  read(j, "case", e.caseName);
  read(j, "how", e.how);
  // When "before" or "after" is absent, its figures keep their defaults. When it is present but
  // not an object, reading throws.
  if (j.contains("before")) {
    expectObject(j.at("before"), "\"before\"");
    read(j.at("before"), "shape", e.beforeShape);
    read(j.at("before"), "floor", e.beforeFloor);
  }
  if (j.contains("after")) {
    expectObject(j.at("after"), "\"after\"");
    read(j.at("after"), "shape", e.afterShape);
    read(j.at("after"), "floor", e.afterFloor);
  }
  read(j, "student", e.student);
  read(j, "reference", e.reference);
  read(j, "difference", e.difference);
}

void to_json(Json& j, const Finding& f) {
  j["ingredient"] = f.ingredient;
  // Only a finding from the catalog of known mistakes names one.
  if (!f.mistake.empty()) j["mistake"] = f.mistake;
  j["sentence"] = f.sentence;
  j["evidence"] = f.evidence;
}

void from_json(const Json& j, Finding& f) {
  expectObject(j, "a finding");
  read(j, "ingredient", f.ingredient);
  // "mistake" is written only for catalog findings, so it is read only when present.
  if (j.contains("mistake")) read(j, "mistake", f.mistake);
  read(j, "sentence", f.sentence);
  read(j, "evidence", f.evidence);
}

void to_json(Json& j, const GradeResult& r) {
  j["format"] = ResultJson::kFormat;
  j["name"] = r.name;
  j["path"] = r.path;
  // The path's own bytes: "path" holds U+FFFD for a byte that is not
  // UTF-8, and could then never match the folder again.
  j["path_bytes"] = PathBytes::encode(r.path);
  j["site_id"] = r.siteId;
  j["late"] = r.late;
  j["status"] = r.status;
  j["message"] = r.message;
  j["compile_log"] = r.compileLog;
  j["files_digest"] = r.files;
  j["settings"] = r.settings;
  // The date is stored inside the settings object, and from_json reads it back from there.
  j["settings"]["date"] = r.date;
  // The grade key is derived from the settings. It is read back only by parse(), when a caller
  // asks for it.
  j["grade_key"] = r.settings.key();
  // Milliseconds are all a time on a shared machine is worth.
  j["seconds"] = std::round(r.seconds * 1000) / 1000;
  j["cases_passed"] = r.casesPassed();
  j["cases_total"] = r.casesTotal;
  // The summary figures are derived from the cases, for readers of the
  // file alone (the reports derive them again); null when no case was
  // drawn.
  int worst = r.worstCase();
  // A negative worst case means no case was drawn, and every summary figure is then null.
  j["worst_share"] = worst < 0 ? Json() : Json(r.cases[size_t(worst)].shareCase);
  double shape = 0, floor = 0;
  for (const CaseResult& c : r.cases) {
    // These maxima start at 0 and run over every case, whether its regions were measured or not.
    shape = std::max(shape, c.shareShape);
    floor = std::max(floor, c.shareFloor);
  }
  j["worst_share_shape"] = worst < 0 ? Json() : Json(shape);
  j["worst_share_floor"] = worst < 0 ? Json() : Json(floor);
  j["mean_share"] = worst < 0 ? Json() : Json(r.meanShare());
  j["worst_case"] = worst < 0 ? Json() : Json(worst);
  j["cases"] = r.cases;
  j["findings"] = r.findings;
  j["findings_partial"] = r.findingsPartial;
  // Last, so a file cut short is never taken for a whole one.
  j["complete"] = true;
}

void from_json(const Json& j, GradeResult& r) {
  expectObject(j, "the result");
  read(j, "name", r.name);
  read(j, "path", r.path);
  std::string bytes;
  read(j, "path_bytes", bytes);
  // When "path_bytes" is missing, or cannot be decoded, pathBytes falls back to the text of
  // "path".
  if (bytes.empty() || !PathBytes::decode(bytes, r.pathBytes)) r.pathBytes = r.path;
  read(j, "site_id", r.siteId);
  read(j, "late", r.late);
  read(j, "status", r.status);
  read(j, "message", r.message);
  read(j, "compile_log", r.compileLog);
  read(j, "files_digest", r.files);
  read(j, "settings", r.settings);
  if (j.contains("settings")) read(j.at("settings"), "date", r.date);
  // The summary figures and "cases_passed" are not read back: only the cases are.
  read(j, "seconds", r.seconds);
  read(j, "cases_total", r.casesTotal);
  read(j, "cases", r.cases);
  read(j, "findings", r.findings);
  read(j, "findings_partial", r.findingsPartial);
}

namespace ResultJson {

std::string text(const Json& json) {
  // The replace handler writes U+FFFD for bytes that are not UTF-8 rather than making dump()
  // throw.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool parse(const std::string& text, GradeResult& result, std::string& error,
           std::string* gradeKey) {
  try {
    Json j = Json::parse(text);
    if (!j.is_object() || !j.contains("format")) {
      error = "not a result";
      return false;
    }
    // The format is compared as a JSON value, so a format of "1" written as a string does not
    // match a numeric kFormat.
    if (j.at("format") != kFormat) {
      error = "a result of another format (" + j.at("format").dump() + ")";
      return false;
    }
    // A result without the closing flag is refused. A flag of another kind makes value() throw,
    // which is caught below.
    if (j.value("complete", false) != true) {
      error = "the result is not complete";
      return false;
    }
    // Reading into a local copy and moving it only at the end leaves the caller's result untouched
    // on every failure.
    GradeResult read = j.get<GradeResult>();
    if (read.name.empty() || read.status.empty()) {
      error = "the result has no name or no status";
      return false;
    }
    // A grade_key that is not a string throws here and becomes the error message.
    if (gradeKey) *gradeKey = j.value("grade_key", "");
    result = std::move(read);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool readFile(const std::string& path, GradeResult& result, std::string& error,
              std::string* gradeKey) {
  std::ifstream in(path, std::ios::binary);
  // The text is read first. A file that could not be opened leaves it empty, and the check below
  // reports it.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    error = "Cannot read \"" + path + "\"";
    return false;
  }
  // Parse errors are prefixed with the path, so the message names the file.
  if (!parse(text, result, error, gradeKey)) {
    error = "Cannot read \"" + path + "\": " + error;
    return false;
  }
  return true;
}

}  // namespace ResultJson
