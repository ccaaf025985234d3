#include "SiteFlatReader.h"

#include <map>
#include <regex>
#include <utility>

#include "Folder.h"
#include "SubmissionFinder.h"

namespace {
const std::regex kFlatName("^([a-z0-9]+)_(LATE_)?([0-9]+)_([0-9]+)_(.+)$");
const std::regex kUploadedAgain("^(.+)-([0-9]{1,6})(\\.[^.]+)$");

struct Upload {
  int number = -1;  // 0 for the first upload, then 1, 2...
  std::string file;
};
}  // namespace

int SiteFlatReader::read(ClassListing& listing, SubmissionFinder& finder, std::string& error) {
  struct Student {
    std::string name, id;
    bool late = false;
    std::map<std::string, Upload> newest;  // by the original name less "-N"
  };
  std::map<std::string, Student> students;  // by name and id
  std::vector<std::string> left;
  for (const std::string& name : listing.names) {
    std::smatch match;
    if (listing.folder.kind(name) != Folder::kFile || !std::regex_match(name, match, kFlatName)) {
      left.push_back(name);
      continue;
    }
    const std::string id = match[3];
    Student& s = students[std::string(match[1]) + " (" + id + ")"];
    s.name = std::string(match[1]) + " (" + id + ")";
    s.id = id;
    s.late = s.late || match[2].matched;
    std::string original = match[5], base = original;
    int number = 0;
    std::smatch again;
    if (std::regex_match(original, again, kUploadedAgain)) {
      base = std::string(again[1]) + std::string(again[3]);
      number = std::stoi(again[2]);
    }
    Upload& upload = s.newest[base];
    if (number > upload.number) {
      if (!upload.file.empty())
        finder.notGraded.entries.push_back(
            {listing.shown + "/" + upload.file, "an older upload, replaced by " + name});
      upload = {number, name};
    } else {
      finder.notGraded.entries.push_back(
          {listing.shown + "/" + name, "an older upload, replaced by " + upload.file});
    }
  }
  int added = 0;
  for (const auto& [key, s] : students) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [base, upload] : s.newest) files.push_back({upload.file, base});
    if (!finder.addFiles(listing, files, s.name, error)) return -1;
    finder.submissions.back().siteId = s.id;
    finder.submissions.back().late = s.late;
    ++added;
  }
  listing.names.swap(left);
  return added;
}
