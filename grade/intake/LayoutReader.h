#pragma once

#include <map>
#include <string>
#include <vector>

class Folder;
class SubmissionFinder;

// The entries of one class folder that no layout has taken yet, and where
// the folder is: on disk, to the teacher (an archive's path and the path
// inside) and as typed.
struct ClassListing {
  const Folder& folder;
  std::string disk, origin, shown;
  long long archiveTime = 0;  // an archive's time, for what came out of one
  std::vector<std::string> names;
  // The entries an archive held under names too long for the disk, by
  // their name on disk (Archive::diskName): their own names.
  std::map<std::string, std::string> ownNames;

  // What the entry `name` is called where it came from.
  const std::string& ownName(const std::string& name) const {
    auto found = ownNames.find(name);
    return found == ownNames.end() ? name : found->second;
  }
};

// One way a class folder lays out its students' work: a folder per
// student, an archive per student, a course site's download. Readers take
// turns on a listing; each takes the entries it recognises out of it and
// adds the submissions they make to the finder. What no reader takes is
// named as not graded. A new layout is a new reader.
class LayoutReader {
 public:
  virtual ~LayoutReader() = default;
  // Returns the number of submissions added, or -1 on a failure of the
  // machine, with `error` saying which.
  virtual int read(ClassListing& listing, SubmissionFinder& finder, std::string& error) = 0;
};
