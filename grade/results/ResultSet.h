#pragma once

#include <string>
#include <vector>

#include "GradeResult.h"

// One graded submission as its folder in the output folder holds it.
struct GradedSubmission {
  std::string folder;  // the result folder's own name (unique in the output folder)
  GradeResult result;  // its "result.json"
};

// Every finished result in an output folder: each direct sub-folder whose
// "result.json" reads as a complete result of our format. Folders
// without a "result.json" are not results and are passed over; those whose
// file is there but cannot be used (damaged, unfinished, a newer format)
// are listed in `unreadable`, so a report can say so rather than drop a
// student without a word.
class ResultSet {
 public:
  static ResultSet read(const std::string& outDir);

  // Whether `name` (from a result) is a plain file name of a file present
  // in the result folder, so a page may link it: "", ".", ".." and names
  // with a '/' never are.
  static bool hasPicture(const std::string& outDir, const std::string& folder,
                         const std::string& name);

  // Whether the submission's files (an archive, or the folder and the two
  // shader files in it) were changed after its result was written: a
  // result a run did not reach, after an interruption, that may no longer
  // stand. A run that finds such a result still stands marks it as
  // confirmed (confirm()).
  static bool stale(const std::string& outDir, const GradedSubmission& submission);
  static void confirm(const std::string& resultFile);

  // Sorted by the submission's name, then by folder, byte for byte, so
  // every machine and locale lists them in the same order.
  std::vector<GradedSubmission> submissions;
  std::vector<std::string> unreadable;  // folder names, sorted
  // Result folders that are not of the run's class (ClassRoll), sorted:
  // left out of the lists above by readClass().
  std::vector<std::string> notInClass;
  // Result folders of the run's class that hold no result at all (a run
  // interrupted before it reached them, a part that has not run), sorted.
  std::vector<std::string> noResult;

  // Whether a status is a grade: timed-out, out-of-memory and crashed say
  // only that grading did not finish.
  static bool isVerdict(const std::string& status);
  // Those of the class without a grade: "name (status)" for each result
  // whose status is not a verdict, then "folder (no result)" for each of
  // `noResult`.
  std::vector<std::string> withoutGrade() const;
};
