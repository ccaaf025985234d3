#include "BatchRunner.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Clock.h"
#include "FileTime.h"
#include "FolderSwap.h"
#include "Interruption.h"
#include "Reports.h"
#include "ResultSet.h"
#include "ResultWriter.h"
#include "ResumeKey.h"
#include "TerminalText.h"

namespace fs = std::filesystem;

namespace {
std::string signalText(int signal) {
  const char* name = strsignal(signal);
  return "signal " + std::to_string(signal) + (name ? std::string(", ") + name : "");
}

std::string number(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// A submission that could not be graded last time gets another chance.
bool gradedAgain(const std::string& status) {
  return status == "timed-out" || status == "crashed" || status == "out-of-memory";
}
}  // namespace

BatchRunner::BatchRunner(const GradeSettings& settings, const std::string& runDir,
                         const std::string& outDir, const Limits& limits, bool force, bool retry,
                         const RunFolders& folders)
    : settings(settings),
      runDir(runDir),
      outDir(outDir),
      limits(limits),
      force(force),
      retry(retry),
      folders(folders) {}

void BatchRunner::showProgress(int done, int total, double longest) {
  lastProgress = Clock::seconds();
  table.showProgress(done, total, lastProgress - begin, longest, limits.timeout);
}

bool BatchRunner::updateReports(bool final) {
  if (!classReports) return true;
  const double start = Clock::seconds();
  // Rebuilding reads every result: spaced so that it takes at most a fifth
  // of the batch's time, whatever the class's size.
  if (!final && start - lastReport < std::max(2.0, 4 * reportCost)) return true;
  std::string error;
  if (!writeClassReports(outDir, error)) return fail("cannot write the reports: " + error);
  lastReport = Clock::seconds();
  reportCost = lastReport - start;
  return true;
}

bool BatchRunner::fail(const std::string& why) {
  // Whatever failed, a run whose folders another run took failed for that.
  if (failure.empty() && !folders.taken(failure)) failure = why;
  return false;
}

BatchRunner::Row BatchRunner::rowOf(const ResultWriter::Summary& summary) {
  Row row;
  row.status = summary.status;
  row.message = summary.message;
  row.worstCase = summary.worstCase;
  row.passed = summary.casesPassed;
  row.total = summary.casesTotal;
  row.worstShare = summary.worstShare;
  row.figures = summary.figures;
  return row;
}

bool BatchRunner::upToDate(const Submission& s, const std::string& files, Row& row) const {
  if (force) return false;
  std::string resultFile = outDir + "/" + s.resultFolder + "/result.json";
  ResultWriter::Summary summary;
  // A complete result stands until what it was graded from changes.
  if (!ResumeKey::upToDate(resultFile, s, files, settings, retry, summary)) return false;
  // Files saved again unchanged: the result is as new as they are, and the
  // pages must not call it stale.
  GradedSubmission graded{s.resultFolder, {}};
  graded.result.path = s.path;
  if (ResultSet::stale(outDir, graded)) ResultSet::confirm(resultFile);
  row = rowOf(summary);
  row.skipped = true;
  return true;
}

bool BatchRunner::unpack(size_t index) {
  if (!finder) return true;
  const size_t before = finder->notGraded.entries.size();
  std::string error;
  if (!finder->unpack((*submissions)[index], error)) return fail(error);
  // What its archive left out is named with the class from now on.
  if (finder->notGraded.entries.size() != before && !notGradedFile.empty() &&
      !finder->notGraded.write(outDir, error, notGradedFile))
    return fail(error);
  return true;
}

void BatchRunner::finished(size_t index, const Row& row) {
  if (finder) finder->release((*submissions)[index]);
  if (gradedAgain(row.status)) someNotGraded = true;
  rows[index] = row;
  ready[index] = true;
  for (; printed < rows.size() && ready[printed]; ++printed)
    table.printRow((*submissions)[printed].name, rows[printed]);
  ++done;
  showProgress(done, int(rows.size()));
}

bool BatchRunner::startWorker(Slot& slot, size_t index) {
  const Submission& s = (*submissions)[index];
  std::string error;
  if (!folders.makeWorkFolder(slot.workDir, error) ||
      !folders.makeStagingFolder(s.resultFolder, slot.staging, error))
    return fail(error);
  slot.index = index;
  const std::string resultDir = slot.staging, workDir = slot.workDir;
  // The drivers' environment (renderer, rasteriser threads, no shader
  // cache) was set once for every worker before the first one started.
  slot.started = Clock::seconds();
  slot.worker.processorTime = true;
  bool started = slot.worker.start(
      [&, resultDir, workDir]() {
        return Worker::gradeSubmission(s, settings, runDir, resultDir, workDir);
      },
      limits.timeout, limits.memory, error);
  return started || fail(error);
}

bool BatchRunner::place(const std::string& staging, size_t index) {
  std::string error;
  fs::path target = fs::path(outDir) / (*submissions)[index].resultFolder;
  std::string earlier;
  if (!replaceFolder(staging, target.string(), error, &earlier)) return fail(error);
  const std::string parent = fs::path(staging).parent_path().string();
  std::error_code ec;
  if (earlier.empty())
    fs::remove(parent, ec);
  else
    removal.add(parent);
  return true;
}

bool BatchRunner::recordFailure(const Slot& slot, Row& row) {
  const Worker& w = slot.worker;
  const ChildProcess::Ending& e = w.ending();
  std::string status = "crashed", message;
  if (w.timedOut() && w.stoppedByBackstop()) {
    status = "timed-out";
    message = "grading took longer than " + number(Worker::kBackstop * limits.timeout) +
              " s of wall time (" + number(Worker::kBackstop) + " times its " +
              number(limits.timeout) +
              " s of processor time) and was stopped: the machine left it too little time to "
              "run; grade it again with --retry, or allow more with --timeout";
  } else if (w.timedOut()) {
    status = "timed-out";
    message = "grading took longer than " + number(limits.timeout) +
              " s of processor time and was stopped; grade it again with --retry, or allow more "
              "with --timeout";
  } else if (w.memoryLimitReached()) {
    status = "out-of-memory";
    message = "grading needed more than the " + number(double(limits.memory) / (1 << 20)) +
              " MB of memory a submission may use and was stopped";
  } else if (e.lostError != 0) {
    message = std::string("the grader lost track of its worker on this submission (") +
              strerror(e.lostError) + ")";
  } else if (!e.exited) {
    message = "the grader crashed on this submission (" + signalText(e.signal) + ")";
  } else {
    message =
        "the grader stopped with exit status " + std::to_string(e.code) + " on this submission";
  }
  const Submission& s = (*submissions)[slot.index];
  GradeResult result = Worker::emptyResult(s, settings, status, message);
  result.seconds = w.seconds();
  result.files = slot.files;
  std::string staging, error;
  if (!folders.makeStagingFolder(s.resultFolder, staging, error) ||
      !ResultWriter::write(staging, result, error) || !w.saveErrors(staging, error))
    return fail(error);
  row = Row();
  row.status = status;
  row.message = message;
  row.total = result.casesTotal;
  return place(staging, slot.index);
}

bool BatchRunner::collect(Slot& slot) {
  Worker& w = slot.worker;
  Row row;
  if (w.timedOut()) {
    // Its folders go once it is gone; the batch does not wait for that.
    reaper.adopt(w.takeProcess(), {slot.workDir, fs::path(slot.staging).parent_path().string()});
    if (!recordFailure(slot, row)) return false;
  } else {
    removal.add(slot.workDir);
    const ChildProcess::Ending& e = w.ending();
    ResultWriter::Summary summary;
    // A verdict the worker recorded before it ended stands, however it
    // ended: only the diagnosis came after it, whose time or memory
    // running out ends the diagnosis, never the status.
    bool complete =
        ((e.exited && e.code == 0) || w.verdictSeen()) &&
        ResultWriter::readComplete(slot.staging + "/result.json", settings.key(), summary);
    const bool verdict = complete && w.verdictSeen();
    // A grade that did not pass while its worker reached its memory limit
    // ran out of memory, whatever the driver made of the allocation it was
    // refused.
    bool starved = (verdict ? w.memoryLimitReachedBeforeVerdict() : w.memoryLimitReached()) &&
                   (!complete || summary.status != "passed");
    if (e.exited && e.code == Worker::kRunFailure && !starved &&
        !(verdict && w.memoryLimitReached()))
      return fail(w.runFailure().empty() ? "a worker could not write its results" : w.runFailure());
    if (complete && !starved) {
      row = rowOf(summary);
      std::string error;
      if (!w.saveErrors(slot.staging, error)) return fail(error);
      if (!place(slot.staging, slot.index)) return false;
    } else {
      removal.add(fs::path(slot.staging).parent_path().string());
      if (!recordFailure(slot, row)) return false;
    }
  }
  finished(slot.index, row);
  return updateReports(false);
}

int BatchRunner::run(std::vector<Submission>& list) {
  submissions = &list;
  if (finder) finder->remover = [this](const std::string& folder) { removal.add(folder); };
  rows.assign(list.size(), Row());
  ready.assign(list.size(), false);
  std::vector<std::string> names;
  for (const Submission& s : list) names.push_back(s.name);
  table.printHeader(names);
  begin = Clock::seconds();
  const int total = static_cast<int>(list.size());

  // An interrupted batch ends its workers and removes their folders; the
  // submissions graded so far keep their results for the next run.
  Interruption::catchSignals();
  // Leaving this function by any path ends the workers still running.
  std::vector<Slot> slots(size_t(limits.jobs > 0 ? limits.jobs : 1));
  size_t next = 0;
  showProgress(0, total);
  while (done < total && failure.empty() && !Interruption::requested()) {
    // Fill the free slots.
    for (Slot& slot : slots) {
      while (!slot.worker.running() && next < list.size() && failure.empty() &&
             !Interruption::requested()) {
        Row row;
        if (!unpack(next)) break;
        std::string files = ResumeKey::submissionFiles(list[next]);
        if (upToDate(list[next], files, row)) {
          finished(next++, row);
          continue;
        }
        slot.files = files;
        if (startWorker(slot, next)) ++next;
      }
    }
    // Collect the workers that ended, or whose deadline passed.
    bool any = false;
    for (Slot& slot : slots) {
      if (!slot.worker.running() || !slot.worker.poll() || !failure.empty()) continue;
      any = true;
      collect(slot);
    }
    reaper.collect();
    if (!any && done < total) usleep(10000);
    // Once a second while nothing ends, so that the time left stays true.
    if (!any && Clock::seconds() - lastProgress >= 1) {
      double longest = 0;
      for (const Slot& slot : slots)
        if (slot.worker.running()) longest = std::max(longest, Clock::seconds() - slot.started);
      showProgress(done, total, longest);
    }
  }
  slots.clear();
  reaper.collectAll();
  // With no worker left to watch.
  removal.finish();
  if (finder) finder->remover = nullptr;
  table.clearProgress();
  if (!failure.empty()) {
    fprintf(stderr, "vexel-grade: %s\nvexel-grade: the run stopped after %d of %d submissions\n",
            TerminalText::visible(failure).c_str(), done, total);
    return 3;
  }
  if (Interruption::requested()) {
    updateReports(true);
    fprintf(stderr, "vexel-grade: interrupted: %d of %d not graded; run the same command again\n",
            total - done, total);
    return Interruption::kStatus;
  }
  if (!updateReports(true)) {
    fprintf(stderr, "vexel-grade: %s\n", TerminalText::visible(failure).c_str());
    return 3;
  }
  if (!someNotGraded) return 0;
  // Named after the table, where a teacher looks last: no grade is to be
  // read into these.
  std::string unfinished;
  int count = 0;
  for (size_t i = 0; i < rows.size(); ++i)
    if (gradedAgain(rows[i].status)) {
      unfinished += (unfinished.empty() ? "" : ", ") + TerminalText::visible(list[i].name) + " (" +
                    rows[i].status + ")";
      ++count;
    }
  fflush(stdout);
  fprintf(stderr,
          "vexel-grade: %d %s no grade: %s; grade again with --retry, or allow more with "
          "--timeout or --memory\n",
          count, count == 1 ? "student has" : "students have", unfinished.c_str());
  return 2;
}
