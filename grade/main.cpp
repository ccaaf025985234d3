// vexel-grade: grades shader homework without a window. See --help.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BatchRunner.h"
#include "GradeOptions.h"
#include "GradeResult.h"
#include "Reports.h"
#include "Scene.h"
#include "SubmissionFinder.h"
#include "TerminalText.h"
#include "Worker.h"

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
void complain(const std::string& message) {
  fprintf(stderr, "vexel-grade: %s\n", TerminalText::visible(message).c_str());
}

int usageError(const std::string& message) {
  complain(message);
  fputs("Try 'vexel-grade --help' for the options.\n", stderr);
  return 1;
}

// The panel label and choice of a reference given by label or program name;
// false when it names no solution. The scene makes no OpenGL call here.
bool resolveReference(const std::string& wanted, GradeSettings& settings) {
  Scene scene;
  std::vector<std::string> labels = scene.choiceLabels();
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t choice = 0; choice < labels.size(); ++choice) {
      const char* program = Scene::programOfChoice(int(choice));
      // Solutions only: not the fixed pipeline, the student's program or
      // the difference image.
      if (!program || int(choice) == Scene::studentChoice()) continue;
      bool match =
          pass == 0 ? strcasecmp(labels[choice].c_str(), wanted.c_str()) == 0 : wanted == program;
      if (match) {
        settings.reference = labels[choice];
        settings.program = program;
        settings.referenceChoice = int(choice);
        return true;
      }
    }
  }
  return false;
}

std::string makeFolder(const std::string& pattern) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

std::string makeWorkDir() {
  const char* tmp = getenv("TMPDIR");
  return makeFolder(std::string(tmp && *tmp ? tmp : "/tmp") + "/vexel-grade-XXXXXX");
}
}  // namespace

int main(int argc, char** argv) {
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
    if (!writeClassReports(options.outDir, error)) {
      complain("cannot write the reports: " + error);
      return 1;
    }
    return 0;
  }

  GradeSettings settings;
  if (!resolveReference(options.reference, settings))
    return usageError("--reference \"" + options.reference +
                      "\" is not a solution shader's panel label or program name");
  settings.tolerance = options.tolerance;
  settings.maxShare = options.maxShare;
  settings.width = options.width;
  settings.height = options.height;
  settings.quality = options.quality;
  settings.shapes = options.shapes;
  settings.views = options.views;
  settings.version = VEXEL_VERSION;

  // Lives as long as the run: the archives it unpacked are graded from there.
  SubmissionFinder finder(options.outDir);
  if (!finder.find(options.folders, error)) {
    if (!finder.machineFailed) return usageError(error);
    complain(error);
    return 3;
  }
  finder.printNotGraded();
  std::vector<Submission>& submissions = finder.submissions;
  if (submissions.empty()) return usageError("the folders hold no submission");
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
  fs::create_directories(options.outDir, ec);
  if (!fs::is_directory(options.outDir, ec)) {
    fprintf(stderr, "vexel-grade: cannot make the report folder \"%s\"\n", options.outDir.c_str());
    return 1;
  }
  if (!finder.writeNotGraded(options.outDir, error)) {
    complain(error);
    return 3;
  }

  preloadDriver();
  // The reference must draw before any student is blamed for differing
  // from it; checked in a worker like the grades themselves.
  {
    std::string workDir = makeWorkDir();
    if (workDir.empty()) {
      fprintf(stderr, "vexel-grade: cannot make a working folder\n");
      return 3;
    }
    Worker check;
    std::string runDir = options.runDir;
    bool started = check.start([&]() { return Worker::checkReference(settings, runDir, workDir); },
                               options.timeout, error);
    while (started && !check.poll()) usleep(10000);
    fs::remove_all(workDir, ec);
    if (!started || check.exitCode() != 0) {
      if (!started) complain(error);
      if (check.timedOut())
        fprintf(stderr, "vexel-grade: the reference took longer than the timeout to load\n");
      else if (check.exitCode() < 0)
        fprintf(stderr, "vexel-grade: loading the reference crashed\n");
      return 3;
    }
  }

  // The reference pictures are the same for every submission of the run:
  // written once, beside the results so that hard links reach them, and
  // gone when the run ends (a result keeps its own link). Without the
  // folder each worker writes its own.
  settings.sharedPictures = makeFolder(options.outDir + "/.reference-XXXXXX");
  BatchRunner runner(settings, options.runDir, options.outDir, options.jobs, options.timeout,
                     options.force);
  int status = runner.run(submissions);
  if (!settings.sharedPictures.empty()) fs::remove_all(settings.sharedPictures, ec);

  if (!writeClassReports(options.outDir, error)) complain("cannot write the reports: " + error);
  if (!options.resultsJson.empty()) {
    std::string resultJson =
        (fs::path(options.outDir) / submissions[0].resultFolder / "result.json").string();
    if (!writePlatformResults(resultJson, options.points, options.resultsJson, error)) {
      complain("cannot write " + options.resultsJson + ": " + error);
      if (status == 0) status = 2;
    }
  }
  return status;
}
