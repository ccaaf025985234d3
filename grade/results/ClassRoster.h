#pragma once

#include <string>
#include <vector>

// Which part of a class a submission is graded in, and the class as each
// part saw it. The tasks of an array may start hours apart while the class
// folder changes: a part's members are decided by each submission's own
// name, never by its place in a listing, so a submission that arrives or
// leaves moves no other. Each part leaves the class it found in the report
// folder, so the merge can name the students no part has graded.
class ClassRoster {
 public:
  // The part, from 1 to `count`, that grades a submission named `name`.
  static int partOf(const std::string& name, int count);
  // Records `resultFolders`, those of the whole class as part `index` of
  // `count` found it, in `outDir`. False with a message naming the file
  // when it cannot be written.
  static bool write(const std::string& outDir, int index, int count,
                    const std::vector<std::string>& resultFolders, std::string& error);
  // The result folders some part's class holds and `outDir` has no
  // result for, in name order.
  static std::vector<std::string> missing(const std::string& outDir);
};
