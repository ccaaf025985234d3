#include "Worker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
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
#include "Diagnosis.h"
#include "GradeOptions.h"
#include "ReportText.h"
#include "ResultWriter.h"
#include "ResumeKey.h"
#include "TerminalText.h"
#include "WorkerEnvironment.h"

namespace fs = std::filesystem;

namespace {
// In a worker: where failRun() writes.
int parentPipe = -1;
// In a worker: where verdictRecorded() and ownCost() write.
void* ownProgress = nullptr;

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

}  // namespace

Worker::~Worker() {
  if (messages >= 0) close(messages);
  if (errors >= 0) close(errors);
  if (progress) munmap(progress, sizeof(Progress));
}

double Worker::processSeconds(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[1024];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  // The command's name, in parentheses, may hold spaces: the fields are
  // counted from its closing one. utime and stime are fields 14 and 15.
  const char* at = strrchr(text, ')');
  if (!at) return -1;
  unsigned long long utime = 0, stime = 0;
  if (sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
    return -1;
  static const long ticks = sysconf(_SC_CLK_TCK);
  return double(utime + stime) / double(ticks > 0 ? ticks : 100);
}

bool Worker::start(const std::function<int()>& body, double limitSeconds, long long memoryLimit,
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
  if (!progress) {
    void* page =
        mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
      error = std::string("cannot start a worker process: ") + strerror(errno);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      return false;
    }
    progress = static_cast<Progress*>(page);
  }
  __atomic_store_n(&progress->verdict, 0, __ATOMIC_SEQ_CST);
  progress->ownSeconds = 0;
  started = Clock::seconds();
  limit = limitSeconds;
  // $VEXEL_GRADE_DIAGNOSIS_SECONDS sets the budget after the verdict apart
  // (for tests); it is the limit's own otherwise.
  const char* budgetText = getenv("VEXEL_GRADE_DIAGNOSIS_SECONDS");
  budget = budgetText && atof(budgetText) > 0 ? atof(budgetText) : limitSeconds;
  backstop = started + kBackstop * limitSeconds;
  cpu = 0;
  verdictAt = -1;
  deadlinePassed = backstopPassed = memoryBeforeVerdict = cut = false;
  end = ChildProcess::Ending();
  // What the worker writes to its standard error (the driver's warnings,
  // an uncaught exception's words) is its result's, never the terminal's:
  // kept in memory, read once it has ended.
  if (errors >= 0) close(errors);
  errors = memfd_create("vexel-grade-worker-errors", MFD_CLOEXEC);
  errorText.clear();
  if (errors < 0 || !memory.prepare(memoryLimit, error)) {
    if (errors < 0) error = std::string("cannot start a worker process: ") + strerror(errno);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return false;
  }
  const pid_t parent = getpid();
  bool made = child.start(
      [&]() {
        close(pipeEnds[0]);
        parentPipe = pipeEnds[1];
        ownProgress = progress;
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
        dup2(errors, STDERR_FILENO);
        WorkerEnvironment::enter();
        memory.enter();
        struct LastSample {
          ~LastSample() { MemoryWatch::atEnd(); }
        } last;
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
  const pid_t pid = child.id();
  // The verdict is looked at before this poll's memory sample, so that
  // what the diagnosis takes after it is never counted before it.
  if (verdictAt < 0 && __atomic_load_n(&progress->verdict, __ATOMIC_SEQ_CST)) {
    verdictAt = cpu;
    memoryBeforeVerdict = memory.reachedSoFar();
  }
  memory.sample(pid);
  // Read before it can end, so that the last sample is its own (one read
  // of a small file per poll).
  const double now = Clock::seconds();
  const double measured = processSeconds(pid);
  if (measured >= 0) cpu = measured;
  if (child.poll(end)) {
    if (verdictAt < 0 && __atomic_load_n(&progress->verdict, __ATOMIC_SEQ_CST)) {
      verdictAt = cpu;
      memoryBeforeVerdict = memory.reachedSoFar();
    }
    ended = Clock::seconds();
    memory.finish();
    readMessage();
    readErrors();
    return true;
  }
  const double own = progress->ownSeconds;
  if (verdictAt >= 0) {
    // The grader's own work after the verdict: stopped at its budget, and
    // the verdict stands.
    if (cpu - verdictAt <= budget && now < backstop) return false;
    cut = true;
    end = child.killAndWait();
    ended = Clock::seconds();
    memory.finish();
    readMessage();
    readErrors();
    return true;
  }
  const bool over = processorTime ? cpu - own > limit : now - started > limit;
  if (!over && now < backstop) return false;
  // The batch goes on at once: freeing what a killed worker held can take
  // seconds.
  deadlinePassed = true;
  backstopPassed = !over;
  ended = now;
  child.kill();
  readErrors();
  return true;
}

void Worker::readErrors() {
  char buffer[kMaxErrorText];
  ssize_t n = errors >= 0 ? pread(errors, buffer, sizeof buffer, 0) : -1;
  errorText.assign(buffer, n > 0 ? size_t(n) : 0);
}

bool Worker::saveErrors(const std::string& folder, std::string& error) const {
  if (errorText.empty()) return true;
  const std::string file = folder + "/" + kErrorFile;
  FILE* out = fopen(file.c_str(), "wb");
  bool written = out && fwrite(errorText.data(), 1, errorText.size(), out) == errorText.size();
  if (out && fclose(out) != 0) written = false;
  if (!written) error = "cannot write \"" + file + "\": " + strerror(errno ? errno : EIO);
  return written;
}

void Worker::readMessage() {
  char buffer[1024];
  ssize_t n;
  while (messages >= 0 && (n = read(messages, buffer, sizeof buffer)) > 0)
    message.append(buffer, size_t(n));
}

double Worker::seconds() const {
  // Stopped at a limit, its time is the limit's, whatever the machine made
  // of it: the processor time it was allowed, or the backstop.
  if (deadlinePassed) return backstopPassed ? kBackstop * limit : limit;
  return (running() ? Clock::seconds() : ended) - started;
}

void Worker::verdictRecorded() {
  // Its memory as the verdict stands, for the parent to judge the status
  // by.
  MemoryWatch::atEnd();
  if (ownProgress)
    __atomic_store_n(&static_cast<Progress*>(ownProgress)->verdict, 1, __ATOMIC_SEQ_CST);
}

void Worker::ownCost(double seconds) {
  if (ownProgress) static_cast<Progress*>(ownProgress)->ownSeconds = seconds;
}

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
    return finish("compile-error",
                  compileMessage(result.compileLog) + (message.empty() ? "" : "\n" + message));

  // Each case's figures are filled in beside the next case's drawing: the
  // vector holds them in place, never growing past its reserve.
  const std::vector<GradeSettings::Case> cases = settings.cases();
  result.cases.reserve(cases.size());
  for (const GradeSettings::Case& c : cases) {
    result.cases.emplace_back();
    if (!renderer.gradeCase(c, resultDir, result.cases.back(), error)) return failRun(error);
    ownCost(renderer.pictureSeconds());
  }
  if (!renderer.finishPictures(error)) return failRun(error);
  ownCost(renderer.pictureSeconds());

  int passed = result.casesPassed();
  if (passed == result.casesTotal) return finish("passed", "");
  const std::string failedCount =
      std::to_string(result.casesTotal - passed) + " of " + std::to_string(result.casesTotal);
  for (const CaseResult& c : result.cases)
    if (!c.studentDrew)
      return finish("failed", failedCount + " cases fail; the program draws nothing on " + c.name);
  const CaseResult& worst = result.cases[size_t(result.worstCase())];
  const std::string text = failedCount + " cases differ on more than " +
                           ReportText::percent(settings.maxShare) + " of the shape's or " +
                           ReportText::percent(settings.maxShareFloor) +
                           " of the floor's pixels (worst: " + worst.name + ", shape " +
                           ReportText::percent(worst.shareShape, settings.maxShare) + ", floor " +
                           ReportText::percent(worst.shareFloor, settings.maxShareFloor) + ")";
  if (!settings.diagnose) return finish("failed", text);
  // Only now, for a submission that fails and draws: the probes that name
  // what it gets wrong. A passing one never draws them. The status is
  // recorded first, marked as awaiting its findings: whatever stops the
  // diagnosis (its own time or memory running out) leaves the verdict
  // standing, never the student's status changed.
  result.findingsPartial = true;
  if (int failure = finish("failed", text)) return failure;
  verdictRecorded();
  if (!Diagnosis(renderer, settings).diagnose(result, resultDir, error)) return failRun(error);
  result.findingsPartial = false;
  return finish("failed", text);
}
