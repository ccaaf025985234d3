#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "GradeResult.h"
#include "Submission.h"

// One grading process. The parent forks a worker per submission and never
// makes OpenGL state itself, so a shader that hangs or crashes the driver
// takes only its own worker down; the worker builds its own headless
// context in a private working folder that holds copies of the student's
// two files and links to the run folder's other entries.
class Worker {
 public:
  Worker();

  // Forks; the child runs `body` and ends with its return value (its
  // standard output goes nowhere, keeping the parent's table clean).
  // Returns false with a message when the process cannot be made.
  bool start(const std::function<int()>& body, double timeoutSeconds, std::string& error);
  // Non-blocking: true once the process has ended by itself or was killed
  // at its deadline.
  bool poll();
  // Ends the process now (SIGKILL) and waits for it.
  void kill();

  bool running() const { return pid > 0; }
  bool timedOut() const { return deadlinePassed; }
  // After poll() returned true: the exit status, or -1 when a signal ended it.
  int exitCode() const { return code; }
  int signalNumber() const { return signal; }
  double seconds() const;

  // Grades `submission` in the calling process: results into `resultDir`,
  // working in the empty folder `workDir`. Returns 0 once result.json is
  // written, whatever the grade.
  static int gradeSubmission(const Submission& submission, const GradeSettings& settings,
                             const std::string& runDir, const std::string& resultDir,
                             const std::string& workDir);
  // Checks in the calling process that the run folder's texture and the
  // reference program load and, unless `framesFolder` is empty, draws every
  // case's reference frame into it for the workers to share. Returns 0, or
  // 3 with the reason on standard error.
  static int checkReference(const GradeSettings& settings, const std::string& runDir,
                            const std::string& workDir, const std::string& framesFolder);
  // Links every entry of `runDir` but the student's file names into
  // `workDir` and makes it the working directory.
  static bool enterWorkDir(const std::string& runDir, const std::string& workDir,
                           std::string& error);
  // A result with no case drawn, for statuses decided without drawing.
  static GradeResult emptyResult(const Submission& submission, const GradeSettings& settings,
                                 const std::string& status, const std::string& message);

 private:
  pid_t pid;
  double started;
  double deadline;
  bool deadlinePassed;
  int code;
  int signal;
  double ended;
};
