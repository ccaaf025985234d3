#pragma once

#include <string>

#include "GradeResult.h"

// Writes "result.json" and reads back the few figures a re-run needs.
class ResultWriter {
 public:
  static std::string toJson(const GradeResult& result);
  // Writes `folder`/result.json through a temporary name and a rename, so
  // an interrupted run never leaves a half file under the real name.
  static bool write(const std::string& folder, const GradeResult& result, std::string& error);

  // The line a table prints for a result already on disk.
  struct Summary {
    std::string status, message, worstCase;
    int casesPassed = 0, casesTotal = 0;
    double worstShare = -1;   // -1 when no case was drawn
    std::string figures;      // the worst case's, "shape 0 %, floor 62.58 %"
    std::string path, files;  // the submission's folder and the digest of its files
  };
  // True when `file` is a complete result graded with the settings `key`;
  // fills `summary` from it.
  static bool readComplete(const std::string& file, const std::string& key, Summary& summary);
};
