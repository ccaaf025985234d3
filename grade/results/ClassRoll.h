#pragma once

#include <string>
#include <vector>

// The report folder's class, kept there as "class.json": each student by
// result folder, name, course-site id and the path given on the command
// line they were found in (their source), and the students a filled
// gradebook could not match. The class reports list only these folders;
// other result folders (an earlier assignment's, a student no longer in
// the class) stay on disk and are named as not in this class.
//
// Runs into one report folder build one class: a folder graded again
// replaces the students found there before (so one removed from it leaves
// the class), another folder adds its own (a class split by folders
// between machines), and one student's work given alone is the class's
// student of that site id or name (see match()).
class ClassRoll {
 public:
  static const char* const kFileName;

  struct Student {
    std::string folder, name, siteId;
    std::string source;  // absolute; "" when the roll came before sources
  };
  // By source, then result folder; `known` is false when the report folder
  // has no roll (made before there was one): every result is then the
  // class's.
  std::vector<Student> students;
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
  // Writes the roll into `outDir`.
  bool write(const std::string& outDir, std::string& error) const;
  bool has(const std::string& folder) const;
  // Takes over the sheet of the roll `before` the run, for a class found
  // in the same `sources`; a class found elsewhere marks the filled sheet
  // as out of date instead, so it is never filled from another
  // assignment's results.
  void keepSheet(const ClassRoll& before);
  // The class's student a submission named `name` with the site id
  // `siteId` is: by site id where it has one, else by name; or null.
  const Student* match(const std::string& name, const std::string& siteId) const;
  // Makes `found`, every student found in `source`, the class's students
  // from there: those found there before and not now leave the class.
  void replaceSource(const std::string& source, const std::vector<Student>& found);
  // Puts `student` in the class, in place of the student of its result
  // folder if there is one.
  void put(const Student& student);
  // A section of the class page naming the gradebook's unmatched students;
  // empty when no gradebook was filled.
  std::string gradebookHtml() const;
};
