#pragma once

#include <string>
#include <vector>

// What a run found in the class folders and did not grade (a file that is
// neither a folder nor an archive, a link, a folder holding a report, an
// entry an archive may not unpack), kept in the report folder as
// "not-graded.json" so the class page names it, also when it is rebuilt
// later on its own.
class NotGradedList {
 public:
  struct Entry {
    std::string path;    // as the teacher knows it: "class/notes.txt"
    std::string reason;  // in words: "neither a folder nor an archive"
  };
  std::vector<Entry> entries;

  static const char* const kFileName;

  // The list in `outDir`; empty when there is none or it cannot be read.
  static NotGradedList read(const std::string& outDir);
  // Writes the list into `outDir`, or removes an earlier one when the list
  // is empty. Returns false with a message naming the file on failure.
  bool write(const std::string& outDir, std::string& error) const;
  // A section of the class page naming every entry; empty for no entry.
  std::string html() const;
};
