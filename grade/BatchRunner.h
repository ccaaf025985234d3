#pragma once

#include <string>
#include <vector>

#include "GradeResult.h"
#include "Submission.h"

// Grades a list of submissions with up to `jobs` workers at once, each
// under its deadline, skipping those whose result is up to date, and
// prints a table row per submission (and a progress line on a terminal).
class BatchRunner {
 public:
  BatchRunner(const GradeSettings& settings, const std::string& runDir, const std::string& outDir,
              int jobs, double timeout, bool force);

  // 0 when every submission was graded, 2 when one could not be (it timed
  // out or crashed).
  int run(const std::vector<Submission>& submissions);

  // Whether the class reports are rebuilt after each submission.
  bool classReports = true;

 private:
  struct Row {
    std::string status, message, worstCase;
    int passed = 0, total = 0;
    double worstShare = -1;
    bool skipped = false;
  };
  void printHeader(const std::vector<Submission>& submissions);
  void printRow(const Submission& submission, const Row& row);
  void showProgress(int done, int total, double elapsed);
  void updateReports();

  GradeSettings settings;
  std::string runDir;
  std::string outDir;
  int jobs;
  double timeout;
  bool force;
  size_t nameWidth;
  bool progressShown;
};
