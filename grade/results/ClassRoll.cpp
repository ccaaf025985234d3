/*
 * Reads and writes the class roll, "class.json" in the output folder: the run's students with
 * folder, name, site id and source, the sources graded, and what filling the gradebook left.
 * Reading is lenient: a missing or unparsable file gives an empty roll with `known` false, and
 * items of the wrong shape are skipped. It reads two formats, one listing students and an older
 * one listing folders alone, and writes the newer one. The other methods query or edit the list,
 * carry a gradebook outcome over from an earlier roll, and render that outcome as HTML.
 */
#include "ClassRoll.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "AtomicFile.h"
#include "HtmlText.h"
#include "PathBytes.h"

using nlohmann::json;

const char* const ClassRoll::kFileName = "class.json";

namespace {
// A missing key or a value that is not an array gives an empty list; items that are not strings
// are dropped.
std::vector<std::string> strings(const json& document, const char* key) {
  std::vector<std::string> found;
  if (!document.contains(key) || !document[key].is_array()) return found;
  for (const json& item : document[key])
    if (item.is_string()) found.push_back(item.get<std::string>());
  return found;
}

// An empty list gives an empty string, so callers append it unconditionally.
std::string list(const std::string& title, const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string html = "<p>" + HtmlText::escape(title) + ":</p>\n<ul class=\"note\">\n";
  for (const std::string& name : names) html += "<li>" + HtmlText::escape(name) + "</li>\n";
  return html + "</ul>\n";
}
}  // namespace

ClassRoll ClassRoll::read(const std::string& outDir) {
  ClassRoll roll;
  std::ifstream in(outDir + "/" + kFileName, std::ios::binary);
  if (!in) return roll;
  // With exceptions off, malformed JSON parses to a discarded value, which is not an object, so
  // the empty roll is returned.
  json document = json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                              nullptr, false);
  if (!document.is_object()) return roll;
  // `known` is set only when one of the two student arrays exists; otherwise has() accepts every
  // folder.
  if (document.contains("students") && document["students"].is_array()) {
    roll.known = true;
    for (const json& item : document["students"]) {
      // Items without a string folder are skipped; name and site id default to empty.
      if (!item.is_object() || !item.value("folder", json()).is_string()) continue;
      Student student{item["folder"].get<std::string>(), item.value("name", std::string()),
                      item.value("site_id", std::string()), ""};
      // The source is stored encoded in the file and decoded into the student's own bytes.
      PathBytes::decode(item.value("source", std::string()), student.source);
      roll.students.push_back(student);
    }
  } else if (document.contains("folders") && document["folders"].is_array()) {
    // A roll of the first format: folders alone, named after the students.
    roll.known = true;
    // In the first format the folder doubles as the name, with no site id or source.
    for (const std::string& folder : strings(document, "folders"))
      roll.students.push_back({folder, folder, "", ""});
  }
  roll.sources = strings(document, "sources");
  if (document.contains("gradebook") && document["gradebook"].is_object()) {
    roll.filledGradebook = true;
    roll.notInSheet = strings(document["gradebook"], "not_in_sheet");
    roll.noSubmission = strings(document["gradebook"], "no_submission");
    roll.unfinished = strings(document["gradebook"], "left");
    roll.gradedTwice = strings(document["gradebook"], "graded_twice");
    const json& gradebook = document["gradebook"];
    if (gradebook.contains("sheet") && gradebook["sheet"].is_string())
      roll.sheet = gradebook["sheet"].get<std::string>();
    if (gradebook.contains("column") && gradebook["column"].is_string())
      roll.sheetColumn = gradebook["column"].get<std::string>();
    if (gradebook.contains("points") && gradebook["points"].is_number())
      roll.sheetPoints = gradebook["points"].get<double>();
    if (gradebook.contains("stale") && gradebook["stale"].is_string())
      roll.sheetStale = gradebook["stale"].get<std::string>();
  }
  return roll;
}

bool ClassRoll::write(const std::string& outDir, std::string& error) const {
  json document = {{"format", 2}};
  if (known) {
    std::vector<Student> sorted = students;
    // Sorting by source, then folder, makes the file the same whatever order students were added
    // in.
    std::sort(sorted.begin(), sorted.end(), [](const Student& a, const Student& b) {
      return a.source != b.source ? a.source < b.source : a.folder < b.folder;
    });
    json items = json::array();
    for (const Student& s : sorted)
      // The source's own bytes, as a folder name that is not UTF-8 has
      // them; the name is for matching and reading.
      items.push_back({{"folder", s.folder},
                       {"name", s.name},
                       {"site_id", s.siteId},
                       {"source", PathBytes::encode(s.source)}});
    document["students"] = items;
  }
  if (!sources.empty()) document["sources"] = sources;
  if (filledGradebook) {
    document["gradebook"] = {{"not_in_sheet", notInSheet},
                             {"no_submission", noSubmission},
                             {"left", unfinished},
                             {"graded_twice", gradedTwice}};
    // Sheet, column and points are written together, only once a sheet was filled.
    if (!sheet.empty())
      document["gradebook"].update(
          {{"sheet", sheet}, {"column", sheetColumn}, {"points", sheetPoints}});
    if (!sheetStale.empty()) document["gradebook"]["stale"] = sheetStale;
  }
  // The replace handler writes invalid UTF-8 in strings as replacement characters instead of
  // throwing.
  return writeFileAtomically(outDir + "/" + kFileName,
                             document.dump(2, ' ', false, json::error_handler_t::replace) + "\n",
                             error);
}

bool ClassRoll::has(const std::string& folder) const {
  // A roll that is not known counts every folder as in the class.
  if (!known) return true;
  for (const Student& s : students)
    if (s.folder == folder) return true;
  return false;
}

// A site id match is tried over all students first. A name match counts only when one side has no
// site id: a student named alike with site id "9" never matches a call giving site id "7".
const ClassRoll::Student* ClassRoll::match(const std::string& name,
                                           const std::string& siteId) const {
  for (const Student& s : students)
    if (!siteId.empty() && s.siteId == siteId) return &s;
  // A student the site knows is never someone else of the same name.
  for (const Student& s : students)
    if (s.name == name && (siteId.empty() || s.siteId.empty())) return &s;
  return nullptr;
}

// Students of this source and those with no source are removed, then the found ones are added
// tagged with `source`; put() replaces by folder, so a found folder already listed under another
// source moves to this one.
void ClassRoll::replaceSource(const std::string& source, const std::vector<Student>& found) {
  // A roll of the first format, with no sources, was one class's run.
  students.erase(
      std::remove_if(students.begin(), students.end(),
                     [&](const Student& s) { return s.source == source || s.source.empty(); }),
      students.end());
  for (Student s : found) {
    s.source = source;
    put(s);
  }
  known = true;
}

// At most one entry per folder: the new one replaces any old one and goes to the end.
void ClassRoll::put(const Student& student) {
  students.erase(std::remove_if(students.begin(), students.end(),
                                [&](const Student& s) { return s.folder == student.folder; }),
                 students.end());
  students.push_back(student);
}

// Nothing is carried over unless the earlier roll filled a gradebook.
void ClassRoll::keepSheet(const ClassRoll& before) {
  if (!before.filledGradebook) return;
  filledGradebook = true;
  notInSheet = before.notInSheet;
  noSubmission = before.noSubmission;
  unfinished = before.unfinished;
  gradedTwice = before.gradedTwice;
  sheet = before.sheet;
  sheetColumn = before.sheetColumn;
  sheetPoints = before.sheetPoints;
  sheetStale = before.sheetStale;
  // The same command again (a run resumed, a late hand-in added to the
  // download) finds the class where it was; another assignment's download
  // is elsewhere, even when the same students handed it in.
  std::vector<std::string> now = sources, then = before.sources;
  // Sources are compared sorted, so their order does not matter; the sheet is marked stale only
  // when both rolls' lists differ and a sheet was recorded.
  std::sort(now.begin(), now.end());
  std::sort(then.begin(), then.end());
  if (!sheet.empty() && now != then) {
    sheet.clear();
    sheetStale = "it was filled for the class graded before this one";
  }
}

std::string ClassRoll::gradebookHtml() const {
  if (!filledGradebook) return "";
  std::string html = "<h2>Gradebook</h2>\n";
  // The stale note comes first, then the two lists shown whatever else is empty.
  if (!sheetStale.empty())
    html +=
        "<p class=\"stale\">gradebook-filled.csv is out of date: " + HtmlText::escape(sheetStale) +
        ". Give --gradebook again to fill it.</p>\n";
  html += list("Left as they were, with no grade yet (grade them again: the sheet is filled again)",
               unfinished);
  html +=
      list("Graded more than once, left as they were (grade the one to count alone)", gradedTwice);
  // The all-filled note replaces the last two lists only when all four lists are empty.
  if (notInSheet.empty() && noSubmission.empty() && unfinished.empty() && gradedTwice.empty())
    return html + "<p class=\"note\">Every student of the sheet was graded and filled in.</p>\n";
  html += list("Graded, but not in the sheet (not filled in)", notInSheet);
  html += list("In the sheet, with no submission (left as they were)", noSubmission);
  return html;
}
