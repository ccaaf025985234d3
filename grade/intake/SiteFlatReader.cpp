#include "SiteFlatReader.h"

#include <algorithm>
#include <map>
#include <regex>
#include <utility>

#include "Archive.h"
#include "Folder.h"
#include "SubmissionFinder.h"

namespace {
const std::regex kUploadedAgain("^(.+)-([0-9]{1,6})(\\.[^.]+)$");

struct Upload {
  int number = -1;  // 0 for the first upload, then 1, 2...
  std::string file;
};

// A file name of the flat form, taken apart.
struct FlatName {
  std::string who, id, original;
  bool late = false;
};

// The digits at `at` in `name` up to the next '_', which is passed.
bool digitsThenUnderscore(const std::string& name, size_t& at, std::string& digits) {
  size_t end = at;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  if (end == at || end >= name.size() || name[end] != '_') return false;
  digits = name.substr(at, end - at);
  at = end + 1;
  return true;
}

// "<lastfirst>_[LATE_]<userid>_<submissionid>_<original>". The site
// lowercases the student's name and drops spaces and punctuation, and keeps
// every letter beyond ASCII as it is, composed or not ("garcíamaría",
// "núñezjosé" with combining accents, Arabic, an emoji): any byte past
// ASCII belongs to the name.
bool parse(const std::string& name, FlatName& flat) {
  size_t at = 0;
  while (at < name.size()) {
    unsigned char c = static_cast<unsigned char>(name[at]);
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80)) break;
    ++at;
  }
  if (at == 0 || at >= name.size() || name[at] != '_') return false;
  flat.who = name.substr(0, at);
  ++at;
  flat.late = name.compare(at, 5, "LATE_") == 0;
  if (flat.late) at += 5;
  std::string submissionId;
  if (!digitsThenUnderscore(name, at, flat.id) || !digitsThenUnderscore(name, at, submissionId) ||
      at >= name.size())
    return false;
  flat.original = name.substr(at);
  return true;
}
}  // namespace

bool SiteFlatReader::isFlatName(const std::string& name) {
  FlatName flat;
  return parse(name, flat);
}

int SiteFlatReader::read(ClassListing& listing, SubmissionFinder& finder, std::string& error) {
  // A folder of students' folders is laid out by folder: a file there whose
  // name happens to look flat (a teacher's "roster_2024_1_final.csv") is
  // not a student's. A stray folder among a flat download's students
  // does not undo it: the students must outnumber the folders.
  size_t folders = 0;
  for (const std::string& name : listing.names) {
    if (listing.folder.kind(name) != Folder::kFolder) continue;
    Folder sub(listing.folder, name);
    if (!sub.isOpen() || finder.reportIn(sub) == SubmissionFinder::kNoReport) ++folders;
  }
  struct Student {
    std::string name, id;
    bool late = false;
    std::map<std::string, Upload> newest;                    // by the original name less "-N"
    std::vector<std::pair<std::string, std::string>> older;  // file, replaced by
  };
  std::map<std::string, Student> students;  // by name and id
  std::vector<std::string> left;
  for (const std::string& name : listing.names) {
    FlatName flat;
    if (listing.folder.kind(name) != Folder::kFile || !parse(name, flat)) {
      left.push_back(name);
      continue;
    }
    const std::string key = flat.who + " (" + flat.id + ")";
    Student& s = students[key];
    s.name = key;
    s.id = flat.id;
    s.late = s.late || flat.late;
    std::string base = flat.original;
    int number = 0;
    std::smatch again;
    if (std::regex_match(flat.original, again, kUploadedAgain)) {
      base = std::string(again[1]) + std::string(again[3]);
      number = std::stoi(again[2]);
    }
    Upload& upload = s.newest[base];
    if (number > upload.number) {
      if (!upload.file.empty()) s.older.push_back({upload.file, name});
      upload = {number, name};
    } else {
      s.older.push_back({name, upload.file});
    }
  }
  if (students.size() <= folders) return 0;
  int added = 0;
  for (auto& [key, s] : students) {
    std::vector<std::pair<std::string, std::string>> files;
    int archives = 0;
    for (const auto& [base, upload] : s.newest) {
      files.push_back({upload.file, base});
      if (Archive::isArchiveName(base)) ++archives;
    }
    // One student hands in one archive: distinct archives under one
    // "name_number_number_" ("hw3_2024_1_alice.zip", "hw3_2024_2_bob.zip")
    // are students' archives named alike, each graded on its own.
    if (archives > 1) {
      for (const auto& [base, upload] : s.newest) left.push_back(upload.file);
      for (const auto& [file, by] : s.older) left.push_back(file);
      continue;
    }
    for (const auto& [file, by] : s.older)
      finder.notGraded.entries.push_back(
          {listing.shown + "/" + file, "an older upload, replaced by " + by});
    if (!finder.addFiles(listing, files, s.name, error)) return -1;
    finder.submissions.back().siteId = s.id;
    finder.submissions.back().late = s.late;
    ++added;
  }
  std::sort(left.begin(), left.end());
  listing.names.swap(left);
  return added;
}
