#pragma once

#include <string>
#include <vector>

#include "ResultSet.h"

// A course site's grading sheet filled with a run's grades. Only the grade
// cells of matched students change: every other byte of the file stays as
// it was (quoting, column order, line ends, a byte order mark, text after
// the last row). The sheet is read in the form a spreadsheet program saves
// it: fields between commas, semicolons or tabs (the most frequent of the
// three on the first line, or a "sep=;" line before it), in UTF-8 or in
// UTF-16 with a byte order mark ("Unicode text"), and written back in it.
// Two sheets are known:
// - one with an "Identifier" column ("Participant <id>") and a "Grade"
//   column, filled by id; its "Maximum Grade" column, where present, is the
//   points of the grade;
// - one with an "ID" column (the user id) and a column per assignment,
//   "<name> (<assignment id>)", the one to fill named by the caller; its
//   "Points Possible" row, where present, gives the points and is kept.
// A grade is the share of the run's points the student's cases earned.
// Only a verdict on the student's work is a grade: a student whose work
// the grader could not judge (timed out, out of memory, crashed, a damaged
// archive, no result yet) or whose site id was graded more than once keeps
// the cell the sheet had, and is listed. Nobody is filled with a guess: a
// student with no id, or not in the sheet, is listed, as are the sheet's
// students with no submission. A points value the sheet gives and that
// cannot be read refuses the sheet, naming its place.
class Gradebook {
 public:
  // A student of the class with no result to fill from, by the name the
  // report folder knows it (its result folder, or the path not graded),
  // and why: "no result", "not graded: neither a folder nor an archive".
  // A sheet row whose id is a word of `name` is listed as left for it.
  struct Pending {
    std::string name, why;
  };

  // Reads the sheet `file`. Returns false with a message.
  bool read(const std::string& file, std::string& error);
  // The same for a sheet already in memory; `file` names it in messages.
  bool parse(const std::string& bytes, const std::string& file, std::string& error);
  // Fills in `results` (matched by their site id). `column` names the
  // assignment's column of a sheet keyed by "ID"; `points` are the points
  // of a grade where the sheet gives none. Returns false with a message
  // when the sheet is neither kind, lacks the column, or a value it needs
  // cannot be read (as FILE:LINE:COLUMN: ...).
  bool fill(const ResultSet& results, const std::vector<Pending>& pending,
            const std::string& column, double points, std::string& error);
  // The sheet as read, with the grades filled in, in its own encoding.
  std::string text() const;

  std::vector<std::string> notInSheet;    // graded, no row: their names
  std::vector<std::string> noSubmission;  // rows with no submission: their names
  // Rows left as they were with no verdict: "name: why".
  std::vector<std::string> unfinished;
  // Site ids graded more than once, left as they were: "name: folders".
  std::vector<std::string> gradedTwice;

  // The share of its points a result earned, from 0 to 1.
  static double earned(const GradeResult& result);
  // Whether a status is a verdict on the student's work, and so a grade.
  static bool isVerdict(const std::string& status);

 private:
  struct Field {
    size_t begin = 0, end = 0;  // its bytes in `text_`, quotes included
    std::string value;
    bool quoted = false;
  };
  using Row = std::vector<Field>;
  void split();
  int column(const std::string& title) const;
  // Where a byte of `text_` is, for a message: "FILE:LINE:COLUMN".
  std::string place(size_t at) const;
  // Reads a points value of the sheet; false with a message naming it.
  bool points(const Field& field, const std::string& what, double& value, std::string& error);
  // Replaces the cell `index` of `row` with `value`, quoted as it was or
  // where the value needs it.
  void set(const Row& row, int index, const std::string& value);

  enum class Encoding { Utf8, Utf16Le, Utf16Be };
  Encoding encoding = Encoding::Utf8;
  std::string file;
  // The file's bytes; `text_` is its text in UTF-8 (no byte order mark),
  // and `offsets[i]` the byte of `original` where `text_`'s byte i came
  // from (one more entry for the end), so a change in the text is a change
  // of exactly the same span of the file.
  std::string original, text_;
  std::vector<size_t> offsets;
  char separator = ',';
  size_t firstRow = 0;  // of `rows`: the header (after a "sep=" line)
  std::vector<Row> rows;
  bool decimalComma = false;  // the sheet's points were written "10,00"
  struct Change {
    size_t begin, end;
    std::string text;
  };
  std::vector<Change> changes;
};
