#pragma once

#include <string>

#include "GradeResult.h"
#include "ResultWriter.h"
#include "Submission.h"

// Whether a result already in the report folder stands for a submission.
// Decided by content, never by modification times (tar, unzip, rsync -a and
// cp -p restore old ones, and a deleted file has none): a result stands
// when it was graded with the same settings, grader, renderer and run
// folder files, from the same folder, on the same two shader files.
class ResumeKey {
 public:
  // A digest of what the run folder gives every grade: "checkers.png", the
  // curve file when "Revolution" is graded, and the reference's two sources
  // as the scene obtains them (the run folder's file, else the program's
  // built-in copy), and the driver's /etc/drirc.
  static std::string runInputs(const GradeSettings& settings, const std::string& runDir);
  // A reference source as the scene obtains it: the run folder's file wins
  // over the built-in copy ("built in: " and its text; "none" without one).
  static std::string referenceSource(const std::string& runDir, const std::string& name);
  // A digest of the submission's two shader files as they are now (an
  // archive's from its unpacked copy): their bytes, or what stands in for
  // them when they cannot be graded (missing, a link, not a file, too
  // large, unreadable), with the folder that holds them and any status
  // found before they were read.
  static std::string submissionFiles(const Submission& submission);
  // True when `resultFile` is a complete result graded with `settings`
  // from this submission's folder and files (`files`, from
  // submissionFiles()); with `retry`, one that timed out, crashed or ran
  // out of memory does not stand. Fills `summary` from it.
  static bool upToDate(const std::string& resultFile, const Submission& submission,
                       const std::string& files, const GradeSettings& settings, bool retry,
                       ResultWriter::Summary& summary);
};
