#pragma once

#include <string>
#include <vector>

#include "Gradebook.h"
#include "ResultSet.h"

// The course site's sheet a report folder fills: a copy of the sheet as
// given is kept in the folder ("gradebook-original.csv"), and the column
// and points in its class roll, so that "gradebook-filled.csv" is filled
// again whenever the class's grades change (a student graded again, the
// reports rebuilt), with no --gradebook needed. When it cannot be, the
// roll says why and the class page calls the filled sheet out of date.
class GradebookStore {
 public:
  static const char* const kCopyName;
  static const char* const kFilledName;

  // Takes `file` as the class's sheet: checks that it can be filled from
  // the class's results (false with a message, and nothing changes when
  // it cannot), keeps its copy and fills it (through writeClassReports).
  static bool adopt(const std::string& outDir, const std::string& file, const std::string& column,
                    double points, std::string& error);
  // Fills the sheet the report folder keeps, if any, from `results`, and
  // records whom it could not fill. A sheet that cannot be filled is
  // marked out of date; false with a message only when a file cannot be
  // written.
  static bool refill(const std::string& outDir, const ResultSet& results, std::string& error);
  // The class's students with no result to fill from: result folders of
  // the roll with no readable result, and what the run did not grade.
  static std::vector<Gradebook::Pending> pending(const std::string& outDir,
                                                 const ResultSet& results);
};
