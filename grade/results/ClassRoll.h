#pragma once

#include <string>
#include <vector>

// The run's own class, kept in the report folder as "class.json": the
// result folders of the submissions the run found (a --part task finds the
// whole class, so every part writes the same), and the students a filled
// gradebook could not match. The class reports list only these folders;
// other result folders (an earlier assignment's, a student no longer in
// the class) stay on disk and are named as not in this class.
class ClassRoll {
 public:
  static const char* const kFileName;

  // The result folders; `known` is false when the report folder has no
  // roll (made before there was one): every result is then the class's.
  std::vector<std::string> folders;
  bool known = false;
  // From --gradebook: graded students the sheet has no row for, and rows
  // of the sheet no submission was found for.
  std::vector<std::string> notInSheet, noSubmission;
  bool filledGradebook = false;

  // The roll in `outDir`; unknown when there is none or it cannot be read.
  static ClassRoll read(const std::string& outDir);
  // Writes the roll (the folders sorted, once each) into `outDir`.
  bool write(const std::string& outDir, std::string& error) const;
  bool has(const std::string& folder) const;
  // A section of the class page naming the gradebook's unmatched students;
  // empty when no gradebook was filled.
  std::string gradebookHtml() const;
};
