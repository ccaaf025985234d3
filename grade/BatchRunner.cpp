/*
 * Grades submissions in parallel slots and prints one table row for each, in input order. run()
 * loops until every submission is done. In each pass it fills the idle slots, either by reusing a
 * complete and current result from an earlier run or by starting a worker in a fresh temporary
 * folder. It then collects the workers that ended, turning each into a row; when a worker left no
 * usable result, it writes a failure result itself. After each collected worker it rebuilds the
 * class reports and passes the row to an in-order printer. printHeader must run before any row,
 * because it settles nameWidth, which printRow pads to.
 */
#include "BatchRunner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Reports.h"
#include "ResultWriter.h"
#include "TerminalText.h"
#include "Worker.h"

namespace fs = std::filesystem;

namespace {
// Set only by the signal handler and read once per pass of run()'s loop; volatile sig_atomic_t is
// the type a handler may write for the loop to see.
volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }

// Seconds on the monotonic clock; only differences are used, for the time-left estimate.
double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The display width of a UTF-8 name, counting each character once.
size_t columns(const std::string& text) {
  size_t n = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "Zoë" is 4 bytes, ë being
  // 0xC3 0xAB, and counts 3. A wide character still counts as one column.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Returns -1 when stat fails, which is below any real time stamp.
long long modifiedNanoseconds(const std::string& file) {
  struct stat status;
  if (stat(file.c_str(), &status) != 0) return -1;
  return status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
}

// Builds "signal N, <system description>", leaving out the description when strsignal returns
// null.
std::string signalText(int signal) {
  const char* name = strsignal(signal);
  return "signal " + std::to_string(signal) + (name ? std::string(", ") + name : "");
}
}  // namespace

// nameWidth starts at 10, the width of "SUBMISSION", so the header's pad is never negative.
BatchRunner::BatchRunner(const GradeSettings& settings, const std::string& runDir,
                         const std::string& outDir, int jobs, double timeout, bool force)
    : settings(settings),
      runDir(runDir),
      outDir(outDir),
      jobs(jobs),
      timeout(timeout),
      force(force),
      nameWidth(10),
      progressShown(false) {}

void BatchRunner::printHeader(const std::vector<Submission>& submissions) {
  for (const Submission& s : submissions)
    nameWidth = std::max(nameWidth, columns(TerminalText::visible(s.name)));
  // The cap keeps one long name from pushing every column right; longer names overflow their own
  // row instead (printRow gives them no pad).
  if (nameWidth > 40) nameWidth = 40;
  std::string pad(nameWidth - columns("SUBMISSION"), ' ');
  printf("SUBMISSION%s  %-13s  %-7s  %s\n", pad.c_str(), "STATUS", "CASES", "WORST CASE");
  fflush(stdout);
}

void BatchRunner::printRow(const Submission& submission, const Row& row) {
  // Erases the progress line on stderr (carriage return, then erase to end of line) so the row
  // does not share a terminal line with it; the next showProgress call draws it again.
  if (progressShown) {
    fputs("\r\033[K", stderr);
    progressShown = false;
  }
  // A student's name and texts are shown, never obeyed by the terminal.
  std::string name = TerminalText::visible(submission.name);
  size_t width = columns(name);
  // A name wider than the column, which is only possible past the cap of 40, gets no pad rather
  // than an underflowing size.
  std::string pad(width < nameWidth ? nameWidth - width : 0, ' ');
  char cases[32];
  snprintf(cases, sizeof cases, "%d/%d", row.passed, row.total);
  std::string last;
  // A row built for a failed worker keeps the default -1 and shows its message instead; a share of
  // 0.0123 prints as " (1.23% differ)".
  if (row.worstShare >= 0) {
    char text[64];
    snprintf(text, sizeof text, " (%.2f%% differ)", row.worstShare * 100);
    last = row.worstCase + text;
  } else {
    last = row.message;
  }
  if (row.skipped) last += " [up to date]";
  printf("%s%s  %-13s  %-7s  %s\n", name.c_str(), pad.c_str(),
         TerminalText::visible(row.status).c_str(), cases, TerminalText::visible(last).c_str());
  fflush(stdout);
}

void BatchRunner::showProgress(int done, int total, double elapsed) {
  // The estimate is the mean time per finished submission times the number left, rounded: 3 of 10
  // done in 30 s gives 30/3*7 = 70 s, shown as 01:10.
  if (!isatty(STDERR_FILENO) || total < 2) return;
  int left = 0;
  if (done > 0) left = static_cast<int>(elapsed / done * (total - done) + 0.5);
  fprintf(stderr, "\r\033[K%d/%d done, %02d:%02d left", done, total, left / 60, left % 60);
  fflush(stderr);
  progressShown = true;
}

void BatchRunner::updateReports() {
  // A failure to write the reports only prints a warning, so grading goes on.
  if (!classReports) return;
  std::string error;
  if (!writeClassReports(outDir, error))
    fprintf(stderr, "vexel-grade: cannot write the reports: %s\n",
            TerminalText::visible(error).c_str());
}

// Returns 2 straight away on an interrupt, on a working folder that cannot be made, or on a worker
// that fails to start. Otherwise it returns 2 if any row timed out or crashed, and 0 if none did.
int BatchRunner::run(const std::vector<Submission>& submissions) {
  printHeader(submissions);
  const double begin = now();
  const int total = static_cast<int>(submissions.size());
  int done = 0;
  bool someNotGraded = false;

  struct Slot {
    Worker worker;
    size_t index = 0;
    std::string workDir;
  };
  // At least one slot, even when jobs is 0 or negative.
  std::vector<Slot> slots(size_t(jobs > 0 ? jobs : 1));
  size_t next = 0;

  // Rows come out in the submissions' order, each as soon as every one
  // before it is done.
  std::vector<Row> rows(submissions.size());
  std::vector<bool> ready(submissions.size(), false);
  size_t printed = 0;
  auto finished = [&](size_t index, const Row& row) {
    // Rows reused from an earlier run can never carry these statuses, because the skip test
    // refuses them.
    if (row.status == "timed-out" || row.status == "crashed") someNotGraded = true;
    rows[index] = row;
    ready[index] = true;
    // Rows finish out of order, so the printed prefix advances over every consecutive ready row:
    // with rows 1 and 2 ready, row 0 arriving prints rows 0, 1 and 2 at once.
    for (; printed < rows.size() && ready[printed]; ++printed)
      printRow(submissions[printed], rows[printed]);
    ++done;
    showProgress(done, total, now() - begin);
  };
  auto rowOf = [](const ResultWriter::Summary& summary) {
    Row row;
    row.status = summary.status;
    row.message = summary.message;
    row.worstCase = summary.worstCase;
    row.passed = summary.casesPassed;
    row.total = summary.casesTotal;
    row.worstShare = summary.worstShare;
    return row;
  };

  // An interrupted batch ends its workers and removes their folders; the
  // submissions graded so far keep their results for the next run.
  struct sigaction action = {};
  // The handler only sets the flag; the loop does the cleanup outside the signal handler.
  action.sa_handler = onInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  showProgress(0, total, 0);
  while (done < total) {
    if (interrupted) {
      // Only running workers still have a working folder; the folders of ended workers were
      // removed when they were collected.
      for (Slot& slot : slots) {
        if (!slot.worker.running()) continue;
        slot.worker.kill();
        std::error_code ec;
        fs::remove_all(slot.workDir, ec);
      }
      if (progressShown) fputs("\r\033[K", stderr);
      fprintf(stderr, "vexel-grade: interrupted after %d of %d submissions\n", done, total);
      return 2;
    }
    // Fill the free slots.
    for (Slot& slot : slots) {
      // This is a loop, not a single test: a reused result leaves the slot free, so the next
      // submission is tried in the same slot at once.
      while (!slot.worker.running() && next < submissions.size()) {
        const Submission& s = submissions[next];
        std::string resultDir = outDir + "/" + s.resultFolder;
        std::string resultFile = resultDir + "/result.json";
        ResultWriter::Summary summary;
        // A submission that could not be graded last time gets another
        // chance; any other complete result stands until a file changes.
        if (!force && ResultWriter::readComplete(resultFile, settings.key(), summary) &&
            summary.status != "timed-out" && summary.status != "crashed" &&
            modifiedNanoseconds(resultFile) > s.newestShaderTime()) {
          Row row = rowOf(summary);
          row.skipped = true;
          finished(next++, row);
          continue;
        }
        // The folder goes under $TMPDIR when it is set and not empty, else under /tmp. mkdtemp
        // rewrites the XXXXXX in place, so the name must be a writable, NUL-ended buffer.
        const char* tmp = getenv("TMPDIR");
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexel-grade-XXXXXX";
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) {
          fprintf(stderr, "vexel-grade: cannot make a working folder in %s: %s\n",
                  tmp && *tmp ? tmp : "/tmp", strerror(errno));
          return 2;
        }
        slot.workDir = name.data();
        slot.index = next++;
        std::string error;
        std::string workDir = slot.workDir;
        bool started = slot.worker.start(
            [&, resultDir, workDir]() {
              // With a worker per core, llvmpipe's own drawing threads would
              // only contend with the other workers: each draws on its own
              // thread, unless the user chose otherwise.
              if (jobs > 1) setenv("LP_NUM_THREADS", "0", 0);
              return Worker::gradeSubmission(s, settings, runDir, resultDir, workDir);
            },
            timeout, error);
        // The folder that was just made is removed before the batch gives up.
        if (!started) {
          fprintf(stderr, "vexel-grade: %s\n", error.c_str());
          fs::remove_all(slot.workDir);
          return 2;
        }
      }
    }

    // Collect the workers that ended, or whose deadline passed.
    bool any = false;
    for (Slot& slot : slots) {
      if (!slot.worker.running() || !slot.worker.poll()) continue;
      any = true;
      std::error_code ec;
      fs::remove_all(slot.workDir, ec);
      const Submission& s = submissions[slot.index];
      std::string resultDir = outDir + "/" + s.resultFolder;
      ResultWriter::Summary summary;
      Row row;
      // A result counts only when the worker exited with 0 and left a complete result for the
      // current settings key. Otherwise a failure result is written, which the skip test above
      // refuses on the next run, so that submission is graded again.
      if (slot.worker.exitCode() == 0 &&
          ResultWriter::readComplete(resultDir + "/result.json", settings.key(), summary)) {
        row = rowOf(summary);
      } else {
        std::string status, message;
        char seconds[32];
        // %g drops trailing zeros: 20 prints as "20", 2.5 as "2.5".
        snprintf(seconds, sizeof seconds, "%g", timeout);
        // A timeout is tested first, so a worker stopped at its deadline is never reported as
        // crashed. A negative exit code is treated as death by a signal.
        if (slot.worker.timedOut()) {
          status = "timed-out";
          message = std::string("grading took longer than ") + seconds + " s and was stopped";
        } else if (slot.worker.exitCode() < 0) {
          status = "crashed";
          message = "the grader crashed on this submission (" +
                    signalText(slot.worker.signalNumber()) + ")";
        } else {
          status = "crashed";
          message = "the grader stopped with exit status " +
                    std::to_string(slot.worker.exitCode()) + " on this submission";
        }
        GradeResult result = Worker::emptyResult(s, settings, status, message);
        result.seconds = slot.worker.seconds();
        // Errors from making the folder are not checked here; only the write's error is printed.
        fs::create_directories(resultDir, ec);
        std::string error;
        if (!ResultWriter::write(resultDir, result, error))
          fprintf(stderr, "vexel-grade: %s\n", TerminalText::visible(error).c_str());
        row.status = status;
        row.message = message;
        row.total = result.casesTotal;
      }
      // Reports are rebuilt after every collected worker, before its row is printed, but not after
      // reused results.
      updateReports();
      finished(slot.index, row);
    }
    // Sleeps 10 ms only when no worker ended in this pass, so the loop does not spin while every
    // slot is busy.
    if (!any && done < total) usleep(10000);
  }
  // Clears the last progress line so the shell prompt starts on a clean line.
  if (progressShown) {
    fputs("\r\033[K", stderr);
    progressShown = false;
  }
  return someNotGraded ? 2 : 0;
}
