/*
 * Sorts a class listing's course-site entries by name into three groups: hand-ins of other kinds,
 * named as not graded; one folder per student; and flat files, gathered per student. A folder
 * becomes one submission, from its lone archive or else as a folder. Flat files are added after
 * the loop, one submission per student. Each submission is given the name "<who> (<id>)" and the
 * id. Entries that do not match are kept in the listing for the other readers, and everything else
 * is taken out of it.
 */
#include "SiteFolderReader.h"

#include <map>
#include <regex>
#include <utility>

#include "Archive.h"
#include "Folder.h"
#include "SubmissionFinder.h"

namespace {
// "Ann Lee_42_assignsubmission_file_" gives "Ann Lee", "42", "file" and ""; with "shader.frag" at
// the end, the last group is "shader.frag". The greedy first group lets the name itself hold
// underscores.
const std::regex kSiteName("^(.+)_([0-9]+)_assignsubmission_([a-z]+)_(.*)$");

// The one archive a student's folder holds in place of shaders, or "".
std::string loneArchive(const Folder& folder) {
  // A folder holding a shader is graded as a folder, even if it also holds an archive.
  if (Submission::holdsShader(folder.fd())) return "";
  std::vector<std::string> names;
  for (const std::string& name : folder.names())
    if (!Folder::isClutter(name)) names.push_back(name);
  // Clutter is ignored, so "hw.zip" beside "__MACOSX" is still lone. A link named "hw.zip" is not.
  if (names.size() != 1 || folder.kind(names[0]) != Folder::kFile ||
      !Archive::isArchiveName(names[0]))
    return "";
  return names[0];
}
}  // namespace

bool SiteFolderReader::siteFolder(const std::string& folder, std::string& name, std::string& id) {
  std::smatch match;
  // Only a file hand-in's folder qualifies: the suffix must end at "file_".
  if (!std::regex_match(folder, match, kSiteName) || match[3] != "file" || match[4].length() != 0)
    return false;
  name = std::string(match[1]) + " (" + std::string(match[2]) + ")";
  id = match[2];
  return true;
}

int SiteFolderReader::read(ClassListing& listing, SubmissionFinder& finder, std::string& error) {
  struct Student {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string own;  // the site's name of a file, for its id
  };
  std::map<std::string, Student> flat;  // by name and id
  int added = 0;
  std::vector<std::string> left;
  for (const std::string& name : listing.names) {
    std::smatch match;
    Folder::Kind kind = listing.folder.kind(name);
    // Its own name, of any length, though the disk may hold a shorter one.
    const std::string& own = listing.ownName(name);
    // The match runs on the entry's own name, because the name on disk may have been shortened.
    if ((kind != Folder::kFolder && kind != Folder::kFile) ||
        !std::regex_match(own, match, kSiteName)) {
      left.push_back(name);
      continue;
    }
    const std::string who = match[1], id = match[2], type = match[3], rest = match[4];
    const std::string student = who + " (" + id + ")";
    // Other kinds are not put in `left`, so no other reader sees them again.
    if (type != "file") {
      finder.notGraded.entries.push_back(
          {listing.shown + "/" + own, type == "onlinetext"
                                          ? "an online-text hand-in, not graded"
                                          : "a hand-in of the kind \"" + type + "\", not graded"});
      continue;
    }
    // The key holds the id, so one student's files gather into a single submission.
    if (kind == Folder::kFile && !rest.empty()) {
      Student& s = flat[student];
      s.name = student;
      s.files.push_back({name, rest});
      s.own = own;
      continue;
    }
    if (kind != Folder::kFolder || !rest.empty()) {
      left.push_back(name);
      continue;
    }
    Folder sub(listing.folder, name);
    // A folder that cannot be opened is passed on as a plain folder.
    std::string lone = sub.isOpen() ? loneArchive(sub) : "";
    if (!lone.empty()) {
      if (!finder.addArchive(sub, lone, listing.origin + "/" + name + "/" + lone,
                             listing.shown + "/" + own + "/" + lone, listing.archiveTime, false,
                             error))
        return -1;
    } else {
      finder.addFolder(student, listing.disk + "/" + name, listing.origin + "/" + name,
                       listing.archiveTime);
    }
    // The last submission is taken as the one just added above.
    Submission& submission = finder.submissions.back();
    submission.name = student;
    submission.siteId = id;
    // A site's student is known to have handed in: what is missing is
    // told with what they did hand in.
    submission.fromCourseSite = true;
    ++added;
  }
  // Flat students come after the folders, in key order, and are not marked fromCourseSite.
  for (const auto& [key, s] : flat) {
    if (!finder.addFiles(listing, s.files, s.name, error)) return -1;
    std::smatch match;
    // The match succeeded in the loop, so group 2 is the id.
    std::regex_match(s.own, match, kSiteName);
    finder.submissions.back().siteId = match[2];
    ++added;
  }
  listing.names.swap(left);
  return added;
}
