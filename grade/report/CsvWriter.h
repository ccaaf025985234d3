#pragma once

#include <string>

// Builds CSV text the way RFC 4180 reads it: rows end in CRLF, and a field
// holding a comma, a double quote, a CR or an LF is quoted, its quotes
// doubled. Other fields are written as they are, bytes unchanged.
class CsvWriter {
 public:
  void field(const std::string& value);
  // A field of text from outside (a folder name): one that a spreadsheet
  // would take for a formula (it starts with =, +, -, @, a tab or a CR) is
  // written with a leading apostrophe, so opening the grade book never runs
  // what a submission's name says.
  void textField(const std::string& value);
  void endRow();
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool rowStarted_ = false;
};
