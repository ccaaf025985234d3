#pragma once

#include <filesystem>
#include <string>

#include "ResultSet.h"

// Each student's feedback, laid out as the course site's bulk feedback
// upload takes it back: "feedback/" in the report folder, one entry per
// submission of the class.
// - From the per-student-folder site ("<Full Name>_<id>_assignsubmission_file_/",
//   or its flat form "<Full Name>_<id>_assignsubmission_file_<name>"): a
//   folder named exactly as the student's folder of the download, holding
//   "feedback.html" and its pictures. The feedback folder zipped uploads in
//   one step.
// - From the flat download ("<lastfirst>_<userid>_<submissionid>_<name>"):
//   one file, "<lastfirst>_<userid>_<submissionid>_feedback.html", named by
//   the prefix the site gave the student's files, its pictures inside it.
// - Any other class: a folder per student, named as the student's result
//   folder, holding "feedback.html" and its pictures.
// An entry stands alone: it is the student's own page with no way back to
// the class page, no path of the teacher's machine, and nothing of another
// student; its links lead only to its own pictures.
class FeedbackFolder {
 public:
  static const char* const kName;      // "feedback"
  static const char* const kPageName;  // "feedback.html", inside a folder entry

  struct Entry {
    std::string name;         // in the feedback folder
    bool singleFile = false;  // one page holding its pictures
  };
  // Where a submission's feedback goes, from where it was handed in.
  static Entry entryFor(const GradedSubmission& submission);

  // Brings "feedback/" in `outDir` up to date with `results`, read from
  // the folder at `readAt`: an entry older than its result is written
  // again, and entries of no submission of `results` (a student no longer
  // in the class) are removed; while some of the class has no result, not
  // those changed after `readAt` (another part of the run may have written
  // them for a result that came after). Returns false with a message when
  // something cannot be written.
  static bool write(const std::string& outDir, const ResultSet& results,
                    std::filesystem::file_time_type readAt, std::string& error);
};
