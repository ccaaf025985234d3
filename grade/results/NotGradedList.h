#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

// What a run found in the class folders and did not grade (a file that is
// neither a folder nor an archive, a link, a folder holding a report, an
// entry an archive may not unpack), kept in the report folder as
// "not-graded.json" so the class page names it, also when it is rebuilt
// later on its own.
class NotGradedList {
 public:
  struct Entry {
    Entry() = default;
    Entry(std::string path, std::string reason, std::string source = "")
        : path(std::move(path)), reason(std::move(reason)), source(std::move(source)) {}
    std::string path;    // as the teacher knows it: "class/notes.txt"
    std::string reason;  // in words: "neither a folder nor an archive"
    // The path given on the command line it was found in (absolute), as
    // ClassRoll knows its students by: a folder graded again replaces its
    // own entries only.
    std::string source;
  };
  std::vector<Entry> entries;

  static const char* const kFileName;
  // The file part `index` of `count` keeps its own list in: the parts of a
  // class run at once, each finding what its students' archives leave out.
  static std::string partFile(int index, int count);

  // The list in `outDir`; empty when there is none or it cannot be read.
  static NotGradedList read(const std::string& outDir, const std::string& name = kFileName);
  // Writes the list into `outDir` as `name`, or removes an earlier one
  // when the list is empty. Returns false with a message naming the file
  // on failure.
  bool write(const std::string& outDir, std::string& error,
             const std::string& name = kFileName) const;
  // Puts before this list's entries those of `earlier` found in a source
  // other than `replaced`'s (a list with no sources, of the first format,
  // is replaced whole).
  void keep(const NotGradedList& earlier, const std::set<std::string>& replaced);
  // Makes the class's list the parts' lists together, each entry once,
  // in place of the entries of the sources they were found in, when parts
  // have graded into `outDir`.
  static bool mergeParts(const std::string& outDir, std::string& error);
  // A section of the class page naming every entry; empty for no entry.
  std::string html() const;
};
