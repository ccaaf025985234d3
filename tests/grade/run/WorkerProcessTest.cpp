// The grader's process handling without OpenGL: how a worker's end is
// read, that no worker outlives its owner, and which leftover folders a
// new run removes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../draw/TempFolder.h"
#include "ChildProcess.h"
#include "RunFolders.h"
#include "Worker.h"

namespace fs = std::filesystem;

namespace {

ChildProcess::Ending waitFor(ChildProcess& child) {
  ChildProcess::Ending ending;
  while (!child.poll(ending)) usleep(1000);
  return ending;
}

TEST(WorkerProcessTest, EndingsAreReadAsTheyHappened) {
  struct Case {
    int (*body)();
    bool exited;
    int code;
    int signal;
  };
  const Case cases[] = {
      {[] { return 0; }, true, 0, 0},
      {[] { return 7; }, true, 7, 0},
      {[] {
         raise(SIGKILL);
         return 0;
       },
       false, 0, SIGKILL},
  };
  for (const Case& c : cases) {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.start(c.body, error)) << error;
    ChildProcess::Ending ending = waitFor(child);
    EXPECT_EQ(ending.exited, c.exited);
    EXPECT_EQ(ending.code, c.code);
    EXPECT_EQ(ending.signal, c.signal);
    EXPECT_EQ(ending.lostError, 0);
    EXPECT_GT(ending.peakKb, 0);
    EXPECT_FALSE(child.running());
  }
}

// Started with SIGCHLD ignored, the kernel reaps children itself: a worker
// the parent cannot wait for is lost, never "ended with status 0".
TEST(WorkerProcessTest, ALostChildIsNotASuccess) {
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &previous);
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.start([] { return 0; }, error)) << error;
  ChildProcess::Ending ending = waitFor(child);
  sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_EQ(ending.lostError, ECHILD);
  EXPECT_FALSE(ending.exited);
}

TEST(WorkerProcessTest, AnOwnerLeavingByAnyPathTakesItsProcessWithIt) {
  pid_t pid = 0;
  {
    ChildProcess child;
    std::string error;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_TRUE(child.start(
        [&] {
          pid_t self = getpid();
          ssize_t n = write(pipeEnds[1], &self, sizeof self);
          pause();
          return int(n);
        },
        error));
    ASSERT_EQ(read(pipeEnds[0], &pid, sizeof pid), ssize_t(sizeof pid));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
  }
  // Killed and reaped: not even a zombie is left.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// A worker's deadline: its time is the deadline's, whatever it takes the
// process to die, and what it says of a failed run reaches the parent.
TEST(WorkerProcessTest, DeadlineAndRunFailureMessage) {
  Worker slow;
  std::string error;
  ASSERT_TRUE(slow.start([] { return pause(); }, 0.2, 0, error)) << error;
  while (!slow.poll()) usleep(1000);
  EXPECT_TRUE(slow.timedOut());
  EXPECT_NEAR(slow.seconds(), 0.2, 1e-9);
  ChildProcess dying = slow.takeProcess();
  EXPECT_EQ(dying.killAndWait().signal, SIGKILL);

  Worker failing;
  ASSERT_TRUE(failing.start([] { return Worker::failRun("cannot write \"x\": No space left"); }, 10,
                            0, error));
  while (!failing.poll()) usleep(1000);
  EXPECT_EQ(failing.ending().code, Worker::kRunFailure);
  EXPECT_EQ(failing.runFailure(), "cannot write \"x\": No space left");
}

// Takes memory a mebibyte at a time, touching every page, until refused
// (straight from the kernel: a sanitized build's allocator would end the
// process its own way).
TEST(WorkerProcessTest, MemoryLimitRefusesAllocations) {
  Worker hungry;
  std::string error;
  ASSERT_TRUE(hungry.start(
      [] {
        for (int i = 0; i < 1024; ++i) {  // up to 1 GiB
          void* block =
              mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
          if (block == MAP_FAILED) return errno == ENOMEM ? 42 : 1;
          memset(block, 1, 1 << 20);
        }
        return 0;
      },
      60, 64LL << 20, error));
  while (!hungry.poll()) usleep(1000);
  EXPECT_EQ(hungry.ending().code, 42);
  EXPECT_TRUE(hungry.nearMemoryLimit());
}

std::string startTimeOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int n = 3; n <= 22; ++n) fields >> field;
  return field;
}

TEST(WorkerProcessTest, ANewRunRemovesOnlyWhatDeadRunsLeft) {
  TempFolder temp;
  std::string previous = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", temp.path.c_str(), 1);
  fs::create_directory(temp.file("out"));
  // A process that has ended, for a marker that names a dead run.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string self = std::to_string(getpid());
  struct Leftover {
    std::string folder, marker;
    bool removed;
  };
  const std::vector<Leftover> leftovers = {
      {"out/.vexel-grade-run-dead", std::to_string(dead) + " 1", true},
      {"vexel-grade-run-dead", std::to_string(dead) + " 1", true},
      // The pid in use again by another process: not the run that made it.
      {"out/.vexel-grade-run-reused", self + " 1", true},
      {"out/.vexel-grade-run-live", self + " " + startTimeOf(getpid()), false},
      {"vexel-grade-run-live", self + " " + startTimeOf(getpid()), false},
      {"out/.vexel-grade-run-unmarked", "", false},
      {"out/student", std::to_string(dead) + " 1", false},
  };
  for (const Leftover& l : leftovers) {
    fs::create_directories(temp.file(l.folder));
    std::ofstream(temp.file(l.folder + "/shader.frag")) << "a copy";
    if (!l.marker.empty()) std::ofstream(temp.file(l.folder + "/owner")) << l.marker << "\n";
  }
  {
    RunFolders folders;
    std::string error;
    ASSERT_TRUE(folders.make(temp.file("out"), error)) << error;
    for (const Leftover& l : leftovers)
      EXPECT_EQ(fs::exists(temp.file(l.folder)), !l.removed) << l.folder;
    ASSERT_TRUE(fs::is_directory(folders.sharedPictures()));
  }
  // A run's own folders go with it.
  size_t runs = 0;
  for (const char* parent : {"", "out"})
    for (const auto& entry : fs::directory_iterator(temp.file(parent)))
      runs += entry.path().filename().string().find("vexel-grade-run-") != std::string::npos;
  EXPECT_EQ(runs, 3u);  // the live run's two and the unmarked one
  if (previous.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", previous.c_str(), 1);
}

}  // namespace
