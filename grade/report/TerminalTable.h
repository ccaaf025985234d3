#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The table a batch prints on standard output as it goes: a header, then one
// row per submission in the class's order, and on a terminal a progress
// line on standard error under them that the next row replaces. Names and
// texts that come from students are shown, never obeyed by the terminal.
class TerminalTable {
 public:
  struct Row {
    std::string status, message, worstCase;
    int passed = 0, total = 0;
    double worstShare = -1;
    std::string figures;  // the worst case's, by region
    bool skipped = false;  // an earlier result still stands
  };

  // The header, with a first column as wide as the widest of `names` (at
  // most 40 columns).
  void printHeader(const std::vector<std::string>& names);
  void printRow(const std::string& name, const Row& row);
  // "3/10 done, 00:42 left", on a terminal only and for two or more.
  // `longest`: how long the longest-running submission has been grading
  // (0 with none), against its `timeout`.
  void showProgress(int done, int total, double elapsed, double longest = 0, double timeout = 0);
  void clearProgress();

 private:
  size_t nameWidth = 10;
  bool progressShown = false;
};
