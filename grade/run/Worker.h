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

  // How many times its processor-time limit a worker may take in wall
  // time before it is stopped all the same: the backstop for a worker that
  // does not run at all (stopped, or waiting on a disk that hangs). A
  // machine with eight busy processes per core gives a worker a ninth of a
  // core at best; measured beside other work as well, a grade took 18
  // times its processor time in wall time. The backstop lies well beyond.
  static constexpr double kBackstop = 30;

  // Whether the limit start() is given counts processor time (true) or
  // wall time. A grade's cost is the processor time its program takes,
  // which a busy machine does not shorten: counted over the process and
  // every thread it starts (the driver's drawing threads are the worker's
  // own), less what it declares as the grader's own cost (ownCost()), with
  // a wall-clock backstop kBackstop times longer. Once it has declared its
  // verdict recorded (verdictRecorded()), what follows is the grader's and
  // gets a budget of its own, as many seconds again. An unpacker, whose
  // stall is a wait as often as work, is held to wall time.
  bool processorTime = false;

  // Forks; the child runs `body` and ends with its return value (its
  // standard output goes nowhere, keeping the parent's table clean), with
  // at most `memoryBytes` of memory of its own (0: no limit; MemoryWatch)
  // and `seconds` of time (see processorTime). Returns false with a
  // message when the process cannot be made.
  bool start(const std::function<int()>& body, double seconds, long long memoryBytes,
             std::string& error);
  // Non-blocking: true once the process has ended by itself, or a limit
  // was reached. Past its limit or its backstop before its verdict, it is
  // sent SIGKILL and timedOut() is true; takeProcess() hands the dying
  // process on to be reaped. Past its budget after the verdict, it is
  // killed and waited for, and ends as if it had exited: the verdict it
  // recorded stands (diagnosisCut()).
  bool poll();
  ChildProcess takeProcess() { return std::move(child); }

  bool running() const { return child.running() && !deadlinePassed; }
  bool timedOut() const { return deadlinePassed; }
  // Whether the wall-clock backstop, not the processor time, stopped it.
  bool stoppedByBackstop() const { return backstopPassed; }
  // Whether it declared its verdict recorded before it ended.
  bool verdictSeen() const { return verdictAt >= 0; }
  // Whether it reached its memory limit before its verdict was recorded.
  bool memoryLimitReachedBeforeVerdict() const { return memoryBeforeVerdict; }
  // Whether the grader's own work after the verdict was stopped at its
  // budget.
  bool diagnosisCut() const { return cut; }
  // The processor time the worker took, in seconds, as last sampled.
  double processorSeconds() const { return cpu; }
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
  // Wall seconds from its start to its end; for one stopped at a limit,
  // the limit's seconds (processor time, or the backstop's wall time).
  double seconds() const;

  // In the worker: tells the parent why the run cannot go on and returns
  // the status to end with.
  static int failRun(const std::string& why);
  // In the worker: the status is recorded (its result is written and
  // complete); what follows (the diagnosis) is the grader's own cost.
  static void verdictRecorded();
  // In the worker: `seconds` of processor time so far were the grader's
  // own (writing pictures), not the student's program's.
  static void ownCost(double seconds);
  // The processor time of process `pid` and all its threads, in seconds;
  // -1 when it cannot be read.
  static double processSeconds(pid_t pid);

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
  // What the worker tells its parent as it goes, in a page both see.
  struct Progress {
    int verdict;        // 1 once verdictRecorded() was called
    double ownSeconds;  // ownCost()
  };
  Progress* progress = nullptr;
  double started = 0;
  double limit = 0;     // seconds of processor or wall time (processorTime)
  double budget = 0;    // processor seconds after the verdict
  double backstop = 0;  // Clock::seconds() past which it is stopped
  double ended = 0;
  double cpu = 0;
  double verdictAt = -1;  // processor seconds at its verdict, -1 before
  bool deadlinePassed = false;
  bool backstopPassed = false;
  bool memoryBeforeVerdict = false;
  bool cut = false;
  MemoryWatch memory;
  int messages = -1;      // the read end of the worker's message pipe
  std::string message;
  int errors = -1;  // the worker's standard error, a file in memory
  std::string errorText;
};
