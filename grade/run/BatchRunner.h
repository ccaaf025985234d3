#pragma once

#include <string>
#include <vector>

#include "BackgroundRemover.h"
#include "GradeResult.h"
#include "Reaper.h"
#include "ResultWriter.h"
#include "RunFolders.h"
#include "Submission.h"
#include "SubmissionFinder.h"
#include "TerminalTable.h"
#include "Worker.h"

// Grades a list of submissions with up to `jobs` workers at once, each
// under its deadline and memory limit, skipping those whose result is up
// to date, and prints a table row per submission (and a progress line on a
// terminal; see TerminalTable). Each new result is made in the run's own folder and put in
// place of the earlier one only once complete.
class BatchRunner {
 public:
  struct Limits {
    int jobs = 1;
    double timeout = 20;   // processor seconds per submission (Worker)
    long long memory = 0;  // bytes per worker, 0 for none
  };
  BatchRunner(const GradeSettings& settings, const std::string& runDir, const std::string& outDir,
              const Limits& limits, bool force, bool retry, const RunFolders& folders);

  // 0 when every submission was graded, 2 when one could not be (it timed
  // out, crashed or ran out of memory) or the batch was interrupted, 3 when
  // the report folder could not be written (the reason on standard error;
  // no submission is marked and no earlier result lost).
  int run(std::vector<Submission>& submissions);

  // Whether the class reports are rebuilt as the batch goes on and at its
  // end.
  bool classReports = true;
  // Where archives left packed are unpacked from, each just before it is
  // graded and removed once it is; none, when every submission is a
  // folder already.
  SubmissionFinder* finder = nullptr;
  // The file of the report folder that names what the class's archives
  // left out (NotGradedList), kept up as each is unpacked; "" for none (one
  // student's work graded alone leaves the class's list alone).
  std::string notGradedFile;

 private:
  using Row = TerminalTable::Row;
  struct Slot {
    Worker worker;
    size_t index = 0;
    std::string workDir, staging;
    std::string files;   // the submission's files as its grade began
    double started = 0;  // Clock::seconds() when its worker started
  };
  // The progress line, brought up to date; `longest`: how long the
  // longest-running worker has run, 0 with none.
  void showProgress(int done, int total, double longest = 0);

  // The table's row for a complete result.
  static Row rowOf(const ResultWriter::Summary& summary);
  // Whether `submission`'s result on disk stands for this run; fills `row`.
  // `files` is the digest of its files as they are now.
  bool upToDate(const Submission& submission, const std::string& files, Row& row) const;
  bool startWorker(Slot& slot, size_t index);
  // Unpacks submission `index` when it is still packed.
  bool unpack(size_t index);
  bool collect(Slot& slot);
  // The result of a worker that ended without one, written and put in place.
  bool recordFailure(const Slot& slot, Row& row);
  // Puts the complete result folder `staging` of submission `index` in place.
  bool place(const std::string& staging, size_t index);
  void finished(size_t index, const Row& row);
  // The class reports, at most every few seconds while workers run (each
  // rebuild reads every result), and always at the end.
  bool updateReports(bool final);
  // Stops for good with `why` as the run's failure (exit status 3).
  bool fail(const std::string& why);

  GradeSettings settings;
  std::string runDir;
  std::string outDir;
  Limits limits;
  bool force;
  bool retry;
  const RunFolders& folders;
  TerminalTable table;

  std::vector<Submission>* submissions = nullptr;
  std::vector<Row> rows;
  std::vector<bool> ready;
  // Folders done with (earlier results replaced, workers' folders,
  // students' unpacked archives), removed while the batch goes on.
  BackgroundRemover removal;
  size_t printed = 0;
  int done = 0;
  double begin = 0;
  double lastProgress = 0;  // when the progress line was last brought up to date
  bool someNotGraded = false;
  std::string failure;
  double lastReport = -1e9;
  double reportCost = 0;
  Reaper reaper;
};
