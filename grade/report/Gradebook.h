#pragma once

#include <string>
#include <vector>

#include "ResultSet.h"

// A course site's grading sheet (CSV) filled with a run's grades. Only the
// grade cells of matched students change: every other byte of the file
// stays as it was (quoting, column order, line ends, a byte order mark).
// Two sheets are known:
// - one with an "Identifier" column ("Participant <id>") and a "Grade"
//   column, filled by id; its "Maximum Grade" column, where present, is the
//   points of the grade;
// - one with an "ID" column (the user id) and a column per assignment,
//   "<name> (<assignment id>)", the one to fill named by the caller; its
//   "Points Possible" row, where present, gives the points and is kept.
// A grade is the share of the run's points the student's cases earned.
// Nobody is filled with a guess: a student with no id, or not in the
// sheet, is listed, as are the sheet's students with no submission.
class Gradebook {
 public:
  // Reads the sheet `file`. Returns false with a message.
  bool read(const std::string& file, std::string& error);
  // Fills in `results` (matched by their site id). `column` names the
  // assignment's column of a sheet keyed by "ID"; `points` are the points
  // of a grade where the sheet gives none. Returns false with a message
  // when the sheet is neither kind or lacks the column.
  bool fill(const ResultSet& results, const std::string& column, double points, std::string& error);
  // The sheet as read, with the grades filled in.
  std::string text() const;

  std::vector<std::string> notInSheet;    // graded, no row: their names
  std::vector<std::string> noSubmission;  // rows with no submission: their names

  // The share of its points a result earned, from 0 to 1.
  static double earned(const GradeResult& result);

 private:
  struct Field {
    size_t begin = 0, end = 0;  // its bytes in `original`, quotes included
    std::string value;
    bool quoted = false;
  };
  using Row = std::vector<Field>;
  void parse();
  int column(const std::string& title) const;
  // Replaces the cell `index` of `row` with `value`, quoted as it was.
  void set(const Row& row, int index, const std::string& value);

  std::string original;
  std::vector<Row> rows;
  struct Change {
    size_t begin, end;
    std::string text;
  };
  std::vector<Change> changes;
};
