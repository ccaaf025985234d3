// vexel-grade: grades shader homework without a window. See --help.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ArchiveChild.h"
#include "AtomicFile.h"
#include "BatchRunner.h"
#include "ClassRoll.h"
#include "ClassRoster.h"
#include "DriverEnvironment.h"
#include "GradeOptions.h"
#include "GradePlan.h"
#include "GradeResult.h"
#include "Gradebook.h"
#include "ReferenceCheck.h"
#include "Reports.h"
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

// After a merge: the students some part found in the class and no part
// has graded (a part that died, or has not run yet). Status 2 when any.
int reportMissing(const std::string& outDir) {
  std::vector<std::string> missing = ClassRoster::missing(outDir);
  if (missing.empty()) return 0;
  std::string list;
  for (const std::string& folder : missing) list += (list.empty() ? "" : ", ") + folder;
  complain(std::to_string(missing.size()) + (missing.size() == 1 ? " student" : " students") +
           " of the class " + (missing.size() == 1 ? "has" : "have") + " no result: " + list);
  return 2;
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
  const std::string runDir = options.runDir;
  const bool software = !options.gpu;
  // Never less than half a minute: a check cut short on a busy machine
  // would end the whole run, where one submission only times out.
  bool started = check.start(
      [&]() {
        return ReferenceCheck::run(settings, runDir, workDir, software, rendererFile, frames);
      },
      std::max(options.timeout, 30.0), options.memoryMb << 20, error);
  while (started && !check.poll()) usleep(10000);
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
    fprintf(stderr, "vexel-grade: loading the reference needed more than --memory allows\n");
  else if (!end.exited)
    fprintf(stderr, "vexel-grade: drawing the reference crashed\n");
  return !check.timedOut() && end.exited && end.code == 0;
}
// Fills a copy of the course site's grading sheet with the class's
// grades, and names on the terminal and the class page whom it could not
// match. Returns false with a message; the reports are then left as they
// were.
bool fillGradebook(const GradeOptions& options, std::string& error) {
  const fs::path filled = fs::path(options.outDir) / "gradebook-filled.csv";
  std::error_code ec;
  if (fs::equivalent(options.gradebook, filled, ec)) {
    error = "--gradebook names the filled copy itself; give the sheet the course site exported";
    return false;
  }
  Gradebook sheet;
  if (!sheet.read(options.gradebook, error) ||
      !sheet.fill(readClassResults(options.outDir), options.gradeColumn, options.points, error))
    return false;
  if (!writeFileAtomically(filled.string(), sheet.text(), error)) return false;
  for (const std::string& name : sheet.notInSheet)
    fprintf(stderr, "vexel-grade: gradebook: %s was graded but is not in the sheet\n",
            TerminalText::visible(name).c_str());
  for (const std::string& name : sheet.noSubmission)
    fprintf(stderr, "vexel-grade: gradebook: %s is in the sheet with no submission\n",
            TerminalText::visible(name).c_str());
  ClassRoll roll = ClassRoll::read(options.outDir);
  roll.filledGradebook = true;
  roll.notInSheet = sheet.notInSheet;
  roll.noSubmission = sheet.noSubmission;
  if (!roll.write(options.outDir, error) || !writeClassReports(options.outDir, error)) return false;
  fprintf(stderr, "Gradebook: %s\n", fs::absolute(filled, ec).lexically_normal().c_str());
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  // Started with SIGCHLD ignored, the kernel would reap the workers itself
  // and their ends would be lost.
  signal(SIGCHLD, SIG_DFL);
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
    if (!writeClassReports(options.outDir, error)) {
      complain("cannot write the reports: " + error);
      return 3;
    }
    if (!options.gradebook.empty() && !fillGradebook(options, error)) {
      complain("cannot fill the gradebook: " + error);
      return 1;
    }
    printWhereToLook(options.outDir);
    return reportMissing(options.outDir);
  }

  GradeSettings settings;
  if (!planGrade(options, settings, error))
    return options.casesFile.empty() ? usageError(error) : casesFileError(error);
  settings.time = options.time;
  settings.version = VEXEL_VERSION;

  // Lives as long as the run: the archives it unpacked are graded from there.
  SubmissionFinder finder(options.outDir);
  // An archive is unpacked in a process of its own, within the memory a
  // grade may take and a deadline well beyond what an honest one needs.
  finder.unpacker = ArchiveChild(std::max(3 * options.timeout, 60.0), options.memoryMb << 20);
  if (!finder.find(options.folders, error)) {
    if (!finder.machineFailed) return usageError(error);
    complain(error);
    return 3;
  }
  finder.printNotGraded();
  std::vector<Submission>& submissions = finder.submissions;
  if (submissions.empty()) return usageError("the folders hold no submission");
  // The whole class, also for one part of it: the class reports list
  // these and no other results the report folder holds. Submissions given
  // one by one (a class split between machines by folders) join the
  // class already there.
  ClassRoll roll;
  if (!finder.foundClass()) roll = ClassRoll::read(options.outDir);
  if (roll.known || finder.foundClass()) {
    roll.known = true;
    for (const Submission& s : submissions) roll.folders.push_back(s.resultFolder);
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
  if (!finder.writeNotGraded(options.outDir, error) || !roll.write(options.outDir, error) ||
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
                      folders))
    return 3;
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
  const size_t listed = finder.notGraded.entries.size();
  int status = runner.run(submissions);
  // What the students' archives left out, found as each was unpacked.
  finder.printNotGraded(listed);
  folders.remove();
  if (status == 3) return status;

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
  if (!options.gradebook.empty() && options.partCount == 0 && !fillGradebook(options, error)) {
    complain("cannot fill the gradebook: " + error);
    if (status == 0) status = 1;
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
