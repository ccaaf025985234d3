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
  // The folders and archives the run found the class in, absolute, as
  // given on its command line.
  std::vector<std::string> sources;
  // From --gradebook: graded students the sheet has no row for, rows of
  // the sheet no submission was found for, rows left as they were with no
  // verdict ("name: timed-out") and rows of a site id graded twice.
  std::vector<std::string> notInSheet, noSubmission, unfinished, gradedTwice;
  bool filledGradebook = false;
  // The sheet the report folder fills again whenever the class's grades
  // change (its copy is kept beside, GradebookStore): the file as given,
  // the column to fill and the points where the sheet has none. Empty
  // `sheet`: none to fill.
  std::string sheet, sheetColumn;
  double sheetPoints = 100;
  // Why "gradebook-filled.csv" is not the class's grades; empty when it is.
  std::string sheetStale;

  // The roll in `outDir`; unknown when there is none or it cannot be read.
  static ClassRoll read(const std::string& outDir);
  // Writes the roll (the folders sorted, once each) into `outDir`.
  bool write(const std::string& outDir, std::string& error) const;
  bool has(const std::string& folder) const;
  // Takes over the sheet of the roll `before` the run, for a class found
  // in the same `sources`; a class found elsewhere marks the filled sheet
  // as out of date instead, so it is never filled from another
  // assignment's results.
  void keepSheet(const ClassRoll& before);
  // A section of the class page naming the gradebook's unmatched students;
  // empty when no gradebook was filled.
  std::string gradebookHtml() const;
};
