// vexel-grade: grades shader homework without a window. See --help.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ArchiveChild.h"
#include "AtomicFile.h"
#include "BatchRunner.h"
#include "ClassRoll.h"
#include "ClassRoster.h"
#include "Diagnosis.h"
#include "DriverEnvironment.h"
#include "GradeOptions.h"
#include "GradePlan.h"
#include "GradeResult.h"
#include "GradebookStore.h"
#include "Interruption.h"
#include "NearestName.h"
#include "NotGradedList.h"
#include "ReferenceCheck.h"
#include "Reports.h"
#include "ResultSet.h"
#include "ResumeKey.h"
#include "RunFolders.h"
#include "Scene.h"
#include "Submission.h"
#include "SubmissionFinder.h"
#include "TerminalText.h"
#include "Worker.h"
#include "WorkerEnvironment.h"

namespace fs = std::filesystem;

namespace {
// Every worker is a fresh process that loads the OpenGL driver, and the
// compiler library it brings, and relocates them: about a tenth of a second
// each time. Loaded once here, before the first worker starts, they are in
// place in every worker. Only loaded: no display, context or driver thread
// exists before a fork. Where the files are elsewhere, workers load them
// themselves, as before.
void preloadDriver() {
  dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_LOCAL);
  dlopen(VEXEL_DRI_DRIVER, RTLD_NOW | RTLD_LOCAL);
}

// Messages name folders and files that students named: shown, never
// obeyed by the terminal.
// Some of our own messages run over several lines (a list of the
// solutions): each line is shown on its own.
void complain(const std::string& message) {
  std::string shown;
  for (size_t at = 0; at <= message.size();) {
    size_t end = std::min(message.find('\n', at), message.size());
    shown += (at ? "\n" : "") + TerminalText::visible(message.substr(at, end - at));
    at = end + 1;
  }
  fprintf(stderr, "vexel-grade: %s\n", shown.c_str());
}

int usageError(const std::string& message) {
  complain(message);
  fputs("Try 'vexel-grade --help' for the options.\n", stderr);
  return 1;
}

// A mistake in the cases file is explained by the file's reference, not by
// the options.
int casesFileError(const std::string& message) {
  complain(message);
  fputs("See \"Cases file reference\" in 'man vexel-grade' or docs/cases.md for its keys.\n",
        stderr);
  return 1;
}

void printWhereToLook(const std::string& outDir) {
  std::error_code ec;
  fs::path folder = fs::absolute(outDir, ec).lexically_normal();
  // Beside the progress line, not in the table a script may read.
  fflush(stdout);
  fprintf(stderr, "Report folder: %s\nClass page: %s\n", folder.c_str(),
          (folder / "index.html").c_str());
}

// The students of the class with no grade: some part found them and no
// part has graded them (a part that died, or has not run yet), a run was
// interrupted before it reached them, or their status is no verdict
// (timed out, out of memory, crashed). Status 2 when any.
int reportMissing(const std::string& outDir) {
  ResultSet results = readClassResults(outDir);
  std::vector<std::string> missing = ClassRoster::missing(outDir);
  for (const std::string& folder : results.noResult)
    if (std::find(missing.begin(), missing.end(), folder) == missing.end())
      missing.push_back(folder);
  std::sort(missing.begin(), missing.end());
  std::string list;
  for (const std::string& folder : missing) list += (list.empty() ? "" : ", ") + folder;
  if (!missing.empty())
    complain(std::to_string(missing.size()) + (missing.size() == 1 ? " student" : " students") +
             " of the class " + (missing.size() == 1 ? "has" : "have") + " no result: " + list);
  std::string unfinished;
  size_t count = 0;
  for (const GradedSubmission& s : results.submissions)
    if (!ResultSet::isVerdict(s.result.status)) {
      unfinished += (unfinished.empty() ? "" : ", ") + s.result.name + " (" + s.result.status + ")";
      ++count;
    }
  if (count > 0)
    complain(std::to_string(count) + (count == 1 ? " student has" : " students have") +
             " no grade: " + unfinished +
             "; grade again with --retry, or allow more with --timeout or --memory");
  return missing.empty() && count == 0 ? 0 : 2;
}

// An interrupted run says what is left and ends with its own status; what
// it made is removed by the callers' destructors and `folders`.
int interrupted(size_t notGraded, size_t total, RunFolders* folders = nullptr) {
  if (folders) folders->remove();
  fflush(stdout);
  fprintf(stderr, "vexel-grade: interrupted: %zu of %zu not graded; run the same command again\n",
          notGraded, total);
  return Interruption::kStatus;
}

// The reference must draw before any student is blamed for differing from
// it; checked in a worker like the grades themselves.
bool referenceLoads(GradeSettings& settings, const GradeOptions& options, const std::string& frames,
                    const RunFolders& folders) {
  std::string checkDir, error;
  if (!folders.makeWorkFolder(checkDir, error)) {
    complain(error);
    return false;
  }
  // The worker's own folder, and beside it the file it names the
  // renderer in.
  const std::string workDir = checkDir + "/work", rendererFile = checkDir + "/renderer";
  std::error_code ec;
  if (!fs::create_directory(workDir, ec)) {
    fprintf(stderr, "vexel-grade: cannot make a working folder in %s: %s\n", checkDir.c_str(),
            ec.message().c_str());
    return false;
  }
  Worker check;
  // Its own processor time, as a grade's: a busy machine does not cut it.
  check.processorTime = true;
  const std::string runDir = options.runDir;
  const bool software = !options.gpu;
  // Never less than half a minute: a check cut short on a busy machine
  // would end the whole run, where one submission only times out.
  bool started = check.start(
      [&]() {
        return ReferenceCheck::run(settings, runDir, workDir, software, rendererFile, frames);
      },
      std::max(options.timeout, 30.0), options.memoryMb << 20, error);
  while (started && !check.poll() && !Interruption::requested()) usleep(10000);
  if (started && Interruption::requested()) {
    check.takeProcess().killAndWait();
    fs::remove_all(checkDir, ec);
    return false;
  }
  std::ifstream said(rendererFile);
  std::getline(said, settings.renderer);
  std::getline(said, settings.glVersion);
  // Then what the check found that no case can see.
  for (std::string warning; std::getline(said, warning);) {
    settings.referenceWarnings.push_back(warning);
    fprintf(stderr, "vexel-grade: warning: %s\n", warning.c_str());
  }
  fs::remove_all(checkDir, ec);
  if (!started) {
    complain(error);
    return false;
  }
  const ChildProcess::Ending& end = check.ending();
  // The check's own words, and the driver's, when it failed.
  if (check.timedOut() || !end.exited || end.code != 0) {
    std::istringstream text(check.errorOutput());
    for (std::string line; std::getline(text, line);)
      fprintf(stderr, "%s\n", TerminalText::visible(line).c_str());
  }
  if (check.timedOut())
    fprintf(stderr, "vexel-grade: the reference took longer than the timeout to load and draw\n");
  else if (check.memoryLimitReached())
    fprintf(stderr,
            "vexel-grade: the reference cannot be drawn within --memory %lld MB: no student is "
            "graded; allow more with --memory, or grade at a smaller --size\n",
            options.memoryMb);
  else if (!end.exited)
    fprintf(stderr, "vexel-grade: drawing the reference crashed\n");
  // A reference that reached the limit, even if it drew, leaves a student
  // no memory at all: each would be out of memory for the grader's sake.
  return !check.timedOut() && !check.memoryLimitReached() && end.exited && end.code == 0;
}
// Puts this run's submissions in the report folder's class (ClassRoll).
// A course site's download of several students is the whole assignment:
// the class from now on. Other folders of several students each add their
// own, in place of those found there before. One student's work given
// alone is the class's student of its site id or name, and takes that
// student's result folder: it replaces that row and no other; one no
// student matches is added, and the terminal says so.
struct Joined {
  // Whether the run grades a class (a folder or archive of several
  // students) rather than one student's work; and whether that class is
  // the whole assignment.
  bool gradesClass = false, wholeAssignment = false;
  std::set<std::string> sources;  // the class folders it grades again
};
Joined joinClass(ClassRoll& roll, std::vector<Submission>& submissions) {
  Joined joined;
  std::set<std::string> used;
  for (const Submission& s : submissions) {
    if (s.fromSource > 1) {
      joined.gradesClass = true;
      joined.wholeAssignment = joined.wholeAssignment || !s.siteId.empty();
      joined.sources.insert(s.source);
    }
    used.insert(s.resultFolder);
  }
  if (joined.wholeAssignment) roll.students.clear();
  std::map<std::string, std::vector<ClassRoll::Student>> bySource;
  for (Submission& s : submissions) {
    // As the roll keeps it: a name that is not UTF-8 as the reports show it.
    const std::string name = TerminalText::readable(s.name);
    if (s.fromSource > 1) {
      bySource[s.source].push_back({s.resultFolder, name, s.siteId, s.source});
      continue;
    }
    // Into a report folder with no class yet, every result is the class's.
    if (!roll.known) {
      roll.put({s.resultFolder, name, s.siteId, s.source});
      continue;
    }
    const ClassRoll::Student* same = roll.match(name, s.siteId);
    if (same && (same->folder == s.resultFolder || !used.count(same->folder))) {
      used.insert(same->folder);
      s.resultFolder = same->folder;
      roll.put({s.resultFolder, name, s.siteId, same->source});
      continue;
    }
    if (!roll.students.empty())
      complain(s.name +
               " is none of the class's students (by site id or name): added as a new row");
    roll.put({s.resultFolder, name, s.siteId, s.source});
  }
  for (const auto& [source, found] : bySource) roll.replaceSource(source, found);
  return joined;
}

// Says what the report folder's filled sheet left out, once the reports
// are written (the sheet is filled with them). Status 2 when a cell of the
// sheet is left as it was for want of a verdict, or for a student graded
// twice: the sheet is not yet the class's grades.
int reportGradebook(const std::string& outDir) {
  ClassRoll roll = ClassRoll::read(outDir);
  if (!roll.filledGradebook) return 0;
  auto say = [](const std::string& line) {
    fprintf(stderr, "vexel-grade: gradebook: %s\n", TerminalText::visible(line).c_str());
  };
  if (!roll.sheetStale.empty()) {
    say(std::string(GradebookStore::kFilledName) + " is out of date: " + roll.sheetStale +
        ". Give --gradebook again to fill it.");
    return 0;
  }
  if (roll.sheet.empty()) return 0;
  for (const std::string& name : roll.notInSheet) say(name + " was graded but is not in the sheet");
  for (const std::string& name : roll.noSubmission)
    say(name + " is in the sheet with no submission");
  for (const std::string& entry : roll.unfinished) say("left as it was, no grade: " + entry);
  for (const std::string& entry : roll.gradedTwice)
    say("graded more than once, left as it was: " + entry);
  std::error_code ec;
  fprintf(stderr, "Gradebook: %s\n",
          (fs::absolute(outDir, ec) / GradebookStore::kFilledName).lexically_normal().c_str());
  const size_t left = roll.unfinished.size(), twice = roll.gradedTwice.size();
  if (left > 0)
    complain(std::to_string(left) + (left == 1 ? " cell" : " cells") +
             " of the sheet left as it was, with no grade: grade " +
             (left == 1 ? "that student" : "those students") +
             " again (--retry); the sheet is filled again with the reports");
  if (twice > 0)
    complain(std::to_string(twice) + (twice == 1 ? " student was" : " students were") +
             " graded more than once, and left as they were: grade the download that counts "
             "into a report folder of its own");
  if (left + twice == 0) return 0;
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  // Started with SIGCHLD ignored, the kernel would reap the workers itself
  // and their ends would be lost.
  signal(SIGCHLD, SIG_DFL);
  // A Ctrl-C at any moment ends the run in order, from here on.
  Interruption::catchSignals();
  GradeOptions options;
  std::string error;
  if (!options.parse(argc, argv, error)) return usageError(error);
  if (options.help) {
    fputs(GradeOptions::usage(), stdout);
    return 0;
  }
  if (options.version) {
    printf("vexel-grade %s\n", VEXEL_VERSION);
    return 0;
  }
  if (options.reportOnly) {
    std::error_code missing;
    if (!fs::is_directory(options.outDir, missing)) {
      complain("the report folder \"" + options.outDir + "\" does not exist");
      return 3;
    }
    if (!NotGradedList::mergeParts(options.outDir, error) ||
        !writeClassReports(options.outDir, error)) {
      complain("cannot write the reports: " + error);
      return 3;
    }
    if (!options.gradebook.empty() &&
        !GradebookStore::adopt(options.outDir, options.gradebook, options.gradeColumn,
                               options.points, error)) {
      complain("cannot fill the gradebook: " + error);
      return 1;
    }
    const int left = reportGradebook(options.outDir);
    printWhereToLook(options.outDir);
    return std::max(reportMissing(options.outDir), left);
  }

  GradeSettings settings;
  if (!planGrade(options, settings, error))
    return options.casesFile.empty() ? usageError(error) : casesFileError(error);
  // A "deduct" word no finding can carry would never be deducted: the
  // teacher hears of it now, not after the batch.
  for (const auto& [word, points] : settings.deductions) {
    const std::vector<std::string>& words = Diagnosis::vocabulary();
    if (std::find(words.begin(), words.end(), word) == words.end() &&
        word.rfind("own control: ", 0) != 0)
      return casesFileError(options.casesFile + ": deduct names \"" + word +
                            "\", which no finding is called" + didYouMean(word, words) +
                            "; the words are listed in the cases file reference");
  }
  settings.time = options.time;
  settings.version = VEXEL_VERSION;

  // Lives as long as the run: the archives it unpacked are graded from there.
  SubmissionFinder finder(options.outDir);
  // An archive is unpacked in a process of its own, within the memory a
  // grade may take and a deadline well beyond what an honest one needs.
  finder.unpacker = ArchiveChild(std::max(3 * options.timeout, 60.0), options.memoryMb << 20);
  const bool found = finder.find(options.folders, error);
  // Stopped while the class was being found: nothing was graded.
  if (Interruption::requested())
    return interrupted(finder.submissions.size(), finder.submissions.size());
  if (!found) {
    if (!finder.machineFailed) return usageError(error);
    complain(error);
    return 3;
  }
  finder.printNotGraded();
  std::vector<Submission>& submissions = finder.submissions;
  if (submissions.empty()) return usageError("the folders hold no submission");
  // The whole class, also for one part of it: the class reports list
  // these and no other results the report folder holds.
  ClassRoll roll = ClassRoll::read(options.outDir);
  const ClassRoll before = roll;
  const Joined joined = joinClass(roll, submissions);
  // The sheet the report folder fills goes on with the same class: the
  // whole assignment found where it was before. Another folder of the
  // class adds to where the class was found.
  if (joined.gradesClass) {
    std::error_code absolute;
    std::vector<std::string> given;
    for (const std::string& folder : options.folders)
      given.push_back(fs::absolute(folder, absolute).lexically_normal().string());
    if (joined.wholeAssignment) {
      roll.sources = given;
      roll.keepSheet(before);
    } else {
      for (const std::string& source : given)
        if (std::find(roll.sources.begin(), roll.sources.end(), source) == roll.sources.end())
          roll.sources.push_back(source);
    }
  }
  std::vector<Submission> wholeClass;
  if (options.partCount > 0) {
    // By each submission's own name, so a part's members do not depend on
    // what the others were given. Sliced after discovery, so every result
    // folder is named as one run over the whole class names it.
    std::vector<Submission> part;
    for (const Submission& s : submissions)
      if (ClassRoster::partOf(s.name, options.partCount) == options.partIndex) part.push_back(s);
    wholeClass.swap(submissions);
    if (part.empty()) {
      printf("Part %d/%d holds no submission: the class has %zu.\n", options.partIndex,
             options.partCount, wholeClass.size());
      return 0;
    }
    submissions.swap(part);
  }
  if (!options.resultsJson.empty() && submissions.size() != 1)
    return usageError("--results-json needs exactly one submission, not " +
                      std::to_string(submissions.size()));

  // The run folder supplies everything but the student's files.
  std::error_code ec;
  if (!fs::is_directory(options.runDir, ec)) {
    fprintf(stderr, "vexel-grade: the run folder \"%s\" does not exist\n", options.runDir.c_str());
    return 3;
  }
  std::vector<std::string> needed = {"checkers.png"};
  for (const std::string& shape : settings.shapes)
    if (shape == "Revolution") needed.push_back("curves/sample1_curve.apts");
  for (const std::string& file : needed) {
    if (access((fs::path(options.runDir) / file).c_str(), R_OK) != 0) {
      fprintf(stderr, "vexel-grade: the run folder \"%s\" has no readable \"%s\"\n",
              options.runDir.c_str(), file.c_str());
      return 3;
    }
  }

  // Workers change their working folder: every path they get is absolute.
  options.outDir = fs::absolute(options.outDir, ec).lexically_normal().string();
  options.runDir = fs::absolute(options.runDir, ec).lexically_normal().string();
  std::error_code made;
  fs::create_directories(options.outDir, made);
  if (!fs::is_directory(options.outDir, ec)) {
    std::string why = (made ? made : std::make_error_code(std::errc::not_a_directory)).message();
    fprintf(stderr,
            "vexel-grade: cannot make the report folder \"%s\": %s\n"
            "Choose another with --out FOLDER.\n",
            options.outDir.c_str(), why.c_str());
    return 1;
  }
  std::vector<std::string> classFolders;
  for (const Submission& s : wholeClass) classFolders.push_back(s.resultFolder);
  // What the class folders hold besides students, in place of what the
  // same folders held before; a part keeps its own list, which
  // --report-only merges.
  const std::string notGradedFile =
      options.partCount > 0 ? NotGradedList::partFile(options.partIndex, options.partCount)
      : joined.gradesClass  ? NotGradedList::kFileName
                            : "";
  if (notGradedFile == NotGradedList::kFileName && !joined.wholeAssignment)
    finder.notGraded.keep(NotGradedList::read(options.outDir), joined.sources);
  if ((!notGradedFile.empty() && !finder.notGraded.write(options.outDir, error, notGradedFile)) ||
      !roll.write(options.outDir, error) ||
      (options.partCount > 0 && !ClassRoster::write(options.outDir, options.partIndex,
                                                    options.partCount, classFolders, error))) {
    complain(error);
    return 3;
  }

  // The run's own folders; what a run killed outright left goes first.
  RunFolders folders;
  if (!folders.make(options.outDir, error)) {
    complain(error);
    return 3;
  }
  DriverEnvironment::pin(options.gpu);
  WorkerEnvironment::prepare(options.gpu, folders.emptyFolder());
  preloadDriver();
  // The reference frames and pictures are the same for every submission of
  // the run: drawn once, into the run's own folder beside the results (so
  // that hard links reach the pictures), which every worker reads and which
  // is gone when the run ends (a result keeps its own link to each
  // picture). Without it each worker draws and writes its own.
  settings.sharedPictures = folders.sharedPictures();
  if (!referenceLoads(settings, options, options.redrawReference ? "" : settings.sharedPictures,
                      folders) ||
      Interruption::requested()) {
    if (Interruption::requested())
      return interrupted(submissions.size(), submissions.size(), &folders);
    return 3;
  }
  settings.runInputs = ResumeKey::runInputs(settings, options.runDir);

  BatchRunner::Limits limits;
  limits.jobs = options.jobs;
  limits.timeout = options.timeout;
  limits.memory = options.memoryMb << 20;
  BatchRunner runner(settings, options.runDir, options.outDir, limits, options.force, options.retry,
                     folders);
  // The tasks of a cluster run grade into one folder at once: the class
  // reports are built once at the end, by --report-only, not by every task
  // after every submission.
  runner.classReports = options.partCount == 0;
  runner.finder = &finder;
  runner.notGradedFile = notGradedFile;
  const size_t listed = finder.notGraded.entries.size();
  int status = runner.run(submissions);
  // What the students' archives left out, found as each was unpacked.
  finder.printNotGraded(listed);
  folders.remove();
  if (status == 3) return status;
  if (Interruption::requested()) {
    // Where to look at what was graded; nothing more is filled in.
    if (options.partCount == 0) printWhereToLook(options.outDir);
    return status;
  }
  // What a damaged archive could not read was named as not graded when
  // found: the class is not whole, and the run does not end as if it were.
  if (finder.damagedArchive) {
    complain("an archive given is damaged (cut short, or corrupted): the students it could not "
             "read are named above as not graded; download it again");
    if (status == 0) status = 2;
  }

  if (!options.resultsJson.empty()) {
    std::string resultJson =
        (fs::path(options.outDir) / submissions[0].resultFolder / "result.json").string();
    // The plan's points already add up to --points when it was given.
    const double points = options.given.count("--points") ? options.points : -1;
    if (!writePlatformResults(resultJson, points, options.resultsJson, error)) {
      complain("cannot write " + options.resultsJson + ": " + error);
      if (status == 0) status = 2;
    }
  }
  if (!options.gradebook.empty() && options.partCount == 0 &&
      !GradebookStore::adopt(options.outDir, options.gradebook, options.gradeColumn, options.points,
                             error)) {
    complain("cannot fill the gradebook: " + error);
    if (status == 0) status = 1;
  }
  if (options.partCount == 0) {
    const int left = reportGradebook(options.outDir);
    if (status == 0) status = left;
  }
  // Where to look, whichever way the grades went. A part writes no class
  // page: the merge after the last part does.
  if (options.partCount > 0) {
    fs::path folder = fs::path(options.outDir);
    fflush(stdout);
    fprintf(stderr,
            "Report folder: %s\nPart %d/%d graded. When every part has ended, the class page "
            "%s is made by:\n  vexel-grade --report-only --out %s\n",
            folder.c_str(), options.partIndex, options.partCount, (folder / "index.html").c_str(),
            folder.c_str());
    return status;
  }
  printWhereToLook(options.outDir);
  return status;
}
