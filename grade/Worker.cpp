#include "Worker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "CaseRenderer.h"
#include "Clock.h"
#include "GradeOptions.h"
#include "ResultWriter.h"
#include "ResumeKey.h"
#include "TerminalText.h"

namespace fs = std::filesystem;

namespace {
// In a worker: where failRun() writes.
int parentPipe = -1;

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

// A figure in kB from /proc/self/status ("VmData:", "VmRSS:"), or 0.
long long statusKb(const char* field) {
  FILE* status = fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long long kb = 0;
  const size_t length = strlen(field);
  while (fgets(line, sizeof line, status))
    if (strncmp(line, field, length) == 0) kb = atoll(line + length);
  fclose(status);
  return kb;
}

// The kernel refuses the worker any data memory beyond `bytes` more than it
// holds now: allocations fail at once, with no watcher to be outrun. Counted
// from what the worker already holds, so the allowance is the same whatever
// the grader itself maps (a sanitized build reserves terabytes of address
// space up front; a plain build a few megabytes).
void limitMemory(long long bytes) {
  if (bytes <= 0) return;
  rlim_t limit = rlim_t(statusKb("VmData:")) * 1024 + rlim_t(bytes);
  struct rlimit rl = {limit, limit};
  setrlimit(RLIMIT_DATA, &rl);
}
}  // namespace

Worker::~Worker() {
  if (messages >= 0) close(messages);
}

bool Worker::start(const std::function<int()>& body, double timeoutSeconds, long long memoryLimit,
                   std::string& error) {
  assert(!child.running() && "a worker runs one process at a time");
  if (messages >= 0) close(messages);
  messages = -1;
  message.clear();
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = std::string("cannot start a worker process: ") + strerror(errno);
    return false;
  }
  // Read only once the worker has ended, never waiting on later workers
  // that inherited the write end.
  fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
  started = Clock::seconds();
  deadline = started + timeoutSeconds;
  deadlinePassed = false;
  end = ChildProcess::Ending();
  memoryBytes = memoryLimit;
  startKb = statusKb("VmRSS:");
  const pid_t parent = getpid();
  bool made = child.start(
      [&]() {
        close(pipeEnds[0]);
        parentPipe = pipeEnds[1];
        // Its own process group, so a Ctrl-C at the terminal reaches only
        // the parent, which then ends its workers itself.
        setpgid(0, 0);
        // A parent that is killed outright takes its workers with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) return 1;
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
          dup2(null, STDOUT_FILENO);
          close(null);
        }
        limitMemory(memoryLimit);
        return body();
      },
      error);
  close(pipeEnds[1]);
  if (!made) {
    close(pipeEnds[0]);
    return false;
  }
  messages = pipeEnds[0];
  return true;
}

bool Worker::poll() {
  if (deadlinePassed) return true;
  if (child.poll(end)) {
    ended = Clock::seconds();
    readMessage();
    return true;
  }
  if (Clock::seconds() < deadline) return false;
  // The time is the deadline's, and the batch goes on at once: freeing
  // what a killed worker held can take seconds.
  deadlinePassed = true;
  ended = deadline;
  child.kill();
  return true;
}

void Worker::readMessage() {
  char buffer[1024];
  ssize_t n;
  while (messages >= 0 && (n = read(messages, buffer, sizeof buffer)) > 0)
    message.append(buffer, size_t(n));
}

bool Worker::nearMemoryLimit() const {
  // The peak resident size includes what the worker shared with the parent
  // when it started; half the allowance above that is far beyond any
  // ordinary grade, and a failed allocation may have asked for the rest.
  return memoryBytes > 0 && (end.peakKb - startKb) * 1024 >= memoryBytes / 2;
}

double Worker::seconds() const { return (running() ? Clock::seconds() : ended) - started; }

int Worker::failRun(const std::string& why) {
  if (parentPipe >= 0) {
    std::string text = why.substr(0, 2048);
    ssize_t ignored = write(parentPipe, text.data(), text.size());
    (void)ignored;
  }
  return kRunFailure;
}

GradeResult Worker::emptyResult(const Submission& submission, const GradeSettings& settings,
                                const std::string& status, const std::string& message) {
  GradeResult result;
  result.name = submission.name;
  result.path = submission.path;
  result.siteId = submission.siteId;
  result.late = submission.late;
  result.settings = settings;
  if (result.settings.caseNames.empty()) result.settings.planCases();
  result.date = Clock::isoDate();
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

int Worker::gradeSubmission(const Submission& submission, const GradeSettings& settings,
                            const std::string& runDir, const std::string& resultDir,
                            const std::string& workDir) {
  const double begin = Clock::seconds();
  std::string error;
  // `resultDir` is the run's fresh folder for this submission: the parent
  // puts it in place of the earlier result only once it is complete. What
  // cannot be written there is the machine's failure, never the student's.
  GradeResult result = emptyResult(submission, settings, "", "");
  result.files = ResumeKey::submissionFiles(submission);
  auto finish = [&](const std::string& status, const std::string& message) {
    result.status = status;
    result.message = message;
    result.seconds = Clock::seconds() - begin;
    if (!ResultWriter::write(resultDir, result, error)) return failRun(error);
    return 0;
  };

  std::string status, message;
  if (!submission.copyShaders(workDir, status, message)) return finish(status, message);
  if (!enterWorkDir(runDir, workDir, error)) return failRun(error);

  CaseRenderer renderer(settings);
  // With the run's reference frames at hand, the reference is not drawn
  // here, so its program is not compiled.
  if (!renderer.setUp(error, settings.sharedPictures.empty())) return finish("crashed", error);
  if (!renderer.loadStudent(result.compileLog))
    return finish("compile-error", compileMessage(result.compileLog));

  // Each case's figures are filled in beside the next case's drawing: the
  // vector holds them in place, never growing past its reserve.
  const std::vector<GradeSettings::Case> cases = settings.cases();
  result.cases.reserve(cases.size());
  for (const GradeSettings::Case& c : cases) {
    result.cases.emplace_back();
    if (!renderer.gradeCase(c, resultDir, result.cases.back(), error)) return failRun(error);
  }
  if (!renderer.finishPictures(error)) return failRun(error);

  int passed = result.casesPassed();
  if (passed == result.casesTotal) return finish("passed", "");
  const std::string failedCount =
      std::to_string(result.casesTotal - passed) + " of " + std::to_string(result.casesTotal);
  for (const CaseResult& c : result.cases)
    if (!c.studentDrew)
      return finish("failed", failedCount + " cases fail; the program draws nothing on " + c.name);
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
