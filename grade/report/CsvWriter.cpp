/*
 * Appends fields and rows to one text buffer, where rowStarted_ decides whether a comma precedes
 * the next field.
 */
#include "CsvWriter.h"

void CsvWriter::field(const std::string& value) {
  if (rowStarted_) text_ += ',';
  rowStarted_ = true;
  if (value.find_first_of(",\"\r\n") == std::string::npos) {
    text_ += value;
    return;
  }
  text_ += '"';
  for (char c : value) {
    // Each quote is written twice, so a"b becomes "a""b".
    if (c == '"') text_ += '"';
    text_ += c;
  }
  text_ += '"';
}

void CsvWriter::textField(const std::string& value) {
  if (!value.empty() && std::string("=+-@\t\r").find(value[0]) != std::string::npos)
    field("'" + value);
  else
    field(value);
}

void CsvWriter::endRow() {
  text_ += "\r\n";
  rowStarted_ = false;
}
