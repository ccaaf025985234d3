#pragma once

#include <functional>
#include <string>

#include "ChildProcess.h"
#include "GradeResult.h"
#include "MemoryWatch.h"
#include "Submission.h"

// One grading process. The parent forks a worker per submission and never
// makes OpenGL state itself, so a shader that hangs, crashes the driver or
// eats memory takes only its own worker down; the worker builds its own
// headless context in a private working folder that holds copies of the
// student's two files and links to the run folder's other entries.
class Worker {
 public:
  // The exit status of a worker that could not write where the run keeps
  // its files (a full or read-only disk): the run's failure, not the
  // submission's. Its reason comes through runFailure().
  static constexpr int kRunFailure = 4;

  Worker() = default;
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Forks; the child runs `body` and ends with its return value (its
  // standard output goes nowhere, keeping the parent's table clean), with
  // at most `memoryBytes` of memory of its own (0: no limit; MemoryWatch). Returns false with a
  // message when the process cannot be made.
  bool start(const std::function<int()>& body, double timeoutSeconds, long long memoryBytes,
             std::string& error);
  // Non-blocking: true once the process has ended by itself, or its
  // deadline passed: then it is sent SIGKILL and its time is the deadline's,
  // and takeProcess() hands the dying process on to be reaped.
  bool poll();
  ChildProcess takeProcess() { return std::move(child); }

  bool running() const { return child.running() && !deadlinePassed; }
  bool timedOut() const { return deadlinePassed; }
  // After poll() returned true and not timedOut(): how it ended.
  const ChildProcess::Ending& ending() const { return end; }
  // Whether the worker reached its memory limit (MemoryWatch).
  bool memoryLimitReached() const { return memory.limitReached(); }
  // What a worker that ended with kRunFailure said.
  const std::string& runFailure() const { return message; }
  // What the worker wrote to its standard error (its first
  // kMaxErrorText bytes), once it has ended.
  const std::string& errorOutput() const { return errorText; }
  // Writes errorOutput(), when there is any, into `folder` as kErrorFile.
  bool saveErrors(const std::string& folder, std::string& error) const;
  static constexpr const char* kErrorFile = "worker-log.txt";
  static constexpr size_t kMaxErrorText = 65536;
  double seconds() const;

  // In the worker: tells the parent why the run cannot go on and returns
  // the status to end with.
  static int failRun(const std::string& why);

  // Grades `submission` in the calling process: results into `resultDir`,
  // working in the empty folder `workDir`. Returns 0 once result.json is
  // written, whatever the grade, and kRunFailure when the result folder
  // cannot be written.
  static int gradeSubmission(const Submission& submission, const GradeSettings& settings,
                             const std::string& runDir, const std::string& resultDir,
                             const std::string& workDir);
  // Links every entry of `runDir` but the student's file names into
  // `workDir` and makes it the working directory.
  static bool enterWorkDir(const std::string& runDir, const std::string& workDir,
                           std::string& error);
  // A result with no case drawn, for statuses decided without drawing.
  static GradeResult emptyResult(const Submission& submission, const GradeSettings& settings,
                                 const std::string& status, const std::string& message);

 private:
  void readMessage();
  void readErrors();

  ChildProcess child;
  ChildProcess::Ending end;
  double started = 0;
  double deadline = 0;
  double ended = 0;
  bool deadlinePassed = false;
  MemoryWatch memory;
  int messages = -1;      // the read end of the worker's message pipe
  std::string message;
  int errors = -1;  // the worker's standard error, a file in memory
  std::string errorText;
};
