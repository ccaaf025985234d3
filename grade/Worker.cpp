#include "Worker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "CaseRenderer.h"
#include "GradeOptions.h"
#include "ResultWriter.h"
#include "TerminalText.h"

namespace fs = std::filesystem;

namespace {
double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string isoDate() {
  std::time_t t = std::time(nullptr);
  struct tm utc;
  gmtime_r(&t, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// One line from a compile or link log: what failed and the first line of
// the driver's explanation.
std::string compileMessage(const std::string& log) {
  std::string first = log.substr(0, log.find('\n'));
  std::string detail;
  size_t at = log.find('\n');
  while (at != std::string::npos && detail.empty()) {
    size_t next = log.find('\n', at + 1);
    detail = log.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (detail.find_first_not_of(" \t\r") == std::string::npos) detail.clear();
    at = next;
  }
  std::string what = first;
  const std::string compile = "Failed to compile shader ";
  if (first.rfind(compile, 0) == 0) {
    std::string file = first.substr(compile.size());
    while (!file.empty() && (file.back() == ':' || file.back() == '.')) file.pop_back();
    what = file + " does not compile";
  } else if (first.rfind("Failed to link", 0) == 0) {
    what = "the shaders do not link";
  }
  return detail.empty() ? what : what + ": " + detail;
}

// Pictures and results an earlier grade of this submission left behind.
void clearOldResults(const std::string& resultDir) {
  std::error_code ec;
  for (fs::directory_iterator it(resultDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    auto endsWith = [&](const std::string& tail) {
      return name.size() >= tail.size() &&
             name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (name == "result.json" || endsWith("-student.png") || endsWith("-reference.png") ||
        endsWith("-difference.png"))
      fs::remove(it->path(), ec);
  }
}
}  // namespace

Worker::Worker()
    : pid(0), started(0), deadline(0), deadlinePassed(false), code(0), signal(0), ended(0) {}

bool Worker::start(const std::function<int()>& body, double timeoutSeconds, std::string& error) {
  fflush(stdout);
  fflush(stderr);
  started = now();
  deadline = started + timeoutSeconds;
  deadlinePassed = false;
  code = 0;
  signal = 0;
  const pid_t parent = getpid();
  pid = fork();
  if (pid < 0) {
    pid = 0;
    error = std::string("cannot start a worker process: ") + strerror(errno);
    return false;
  }
  if (pid == 0) {
    // Its own process group, so a Ctrl-C at the terminal reaches only the
    // parent, which then ends its workers itself.
    setpgid(0, 0);
    // A parent that is killed outright takes its workers with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
    int status = 1;
    try {
      status = body();
    } catch (...) {
      status = 1;
    }
    // Straight out: the parent's exit handlers and buffers are not ours.
    _exit(status);
  }
  return true;
}

bool Worker::poll() {
  if (pid <= 0) return true;
  int status = 0;
  pid_t done = waitpid(pid, &status, WNOHANG);
  if (done == 0) {
    if (now() < deadline) return false;
    deadlinePassed = true;
    ::kill(pid, SIGKILL);
    done = waitpid(pid, &status, 0);
  }
  ended = now();
  pid = 0;
  if (WIFEXITED(status)) {
    code = WEXITSTATUS(status);
  } else {
    code = -1;
    signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return true;
}

void Worker::kill() {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = 0;
  code = -1;
  signal = SIGKILL;
  ended = now();
}

double Worker::seconds() const { return (pid > 0 ? now() : ended) - started; }

GradeResult Worker::emptyResult(const Submission& submission, const GradeSettings& settings,
                                const std::string& status, const std::string& message) {
  GradeResult result;
  result.name = submission.name;
  result.path = submission.path;
  result.settings = settings;
  if (result.settings.caseNames.empty()) result.settings.planCases();
  result.date = isoDate();
  result.status = status;
  result.message = message;
  result.casesTotal = settings.caseCount();
  return result;
}

bool Worker::enterWorkDir(const std::string& runDir, const std::string& workDir,
                          std::string& error) {
  std::error_code ec;
  fs::path run = fs::absolute(runDir, ec);
  for (fs::directory_iterator it(run, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The run folder's own student pair is the teacher's, not this
    // submission's.
    if (name == "shader.vert" || name == "shader.frag") continue;
    fs::create_symlink(it->path(), fs::path(workDir) / name, ec);
    if (ec) break;
  }
  if (ec) {
    error = "cannot prepare a working folder from " + runDir + ": " + ec.message();
    return false;
  }
  if (chdir(workDir.c_str()) != 0) {
    error = "cannot enter " + workDir + ": " + strerror(errno);
    return false;
  }
  return true;
}

int Worker::checkReference(const GradeSettings& settings, const std::string& runDir,
                           const std::string& workDir, const std::string& framesFolder) {
  std::string error;
  if (!enterWorkDir(runDir, workDir, error)) {
    fprintf(stderr, "vexel-grade: %s\n", TerminalText::visible(error).c_str());
    return 3;
  }
  CaseRenderer renderer(settings);
  if (!renderer.setUp(error) ||
      (!framesFolder.empty() && !renderer.drawReferences(framesFolder, error))) {
    fprintf(stderr, "vexel-grade: %s\n", TerminalText::visible(error).c_str());
    return 3;
  }
  return 0;
}

int Worker::gradeSubmission(const Submission& submission, const GradeSettings& settings,
                            const std::string& runDir, const std::string& resultDir,
                            const std::string& workDir) {
  const double begin = now();
  std::string error;
  std::error_code ec;
  fs::create_directories(resultDir, ec);
  clearOldResults(resultDir);

  GradeResult result = emptyResult(submission, settings, "", "");
  auto finish = [&](const std::string& status, const std::string& message) {
    result.status = status;
    result.message = message;
    result.seconds = now() - begin;
    if (!ResultWriter::write(resultDir, result, error)) {
      fprintf(stderr, "vexel-grade: %s\n", TerminalText::visible(error).c_str());
      return 1;
    }
    return 0;
  };

  std::string status, message;
  if (!submission.copyShaders(workDir, status, message)) return finish(status, message);
  if (!enterWorkDir(runDir, workDir, error)) return finish("crashed", error);

  CaseRenderer renderer(settings);
  if (!renderer.setUp(error)) return finish("crashed", error);
  if (!renderer.loadStudent(result.compileLog))
    return finish("compile-error", compileMessage(result.compileLog));

  // Each case's figures are filled in beside the next case's drawing: the
  // vector holds them in place, never growing past its reserve.
  const std::vector<GradeSettings::Case> cases = settings.cases();
  result.cases.reserve(cases.size());
  for (const GradeSettings::Case& c : cases) {
    result.cases.emplace_back();
    if (!renderer.gradeCase(c, resultDir, result.cases.back(), error)) {
      result.cases.clear();
      return finish("crashed", error);
    }
  }
  if (!renderer.finishPictures(error)) {
    result.cases.clear();
    return finish("crashed", error);
  }

  int passed = result.casesPassed();
  if (passed == result.casesTotal) return finish("passed", "");
  const CaseResult& worst = result.cases[size_t(result.worstCase())];
  char text[512];
  snprintf(text, sizeof text,
           "%d of %d cases differ on more than %.3g%% of the shape's or %.3g%% of the floor's "
           "pixels (worst: %s, %.2f%% of the shape, %.2f%% of the floor)",
           result.casesTotal - passed, result.casesTotal, settings.maxShare * 100,
           settings.maxShareFloor * 100, worst.name.c_str(), worst.shareShape * 100,
           worst.shareFloor * 100);
  return finish("failed", text);
}
