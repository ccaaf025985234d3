// The grader's process handling without OpenGL: how a worker's end is
// read, that no worker outlives its owner, and which leftover folders a
// new run removes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../draw/TempFolder.h"
#include "ChildProcess.h"
#include "MemoryWatch.h"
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

// A grading worker's limit is the processor time it takes: one that works
// is stopped there, its time the limit's; one that does not run at all is
// stopped by the wall-clock backstop, many times longer. After its verdict
// is recorded, what it does (the diagnosis) has a budget of its own: past
// it, the worker is ended and its verdict stands, never a timeout. The
// pictures' time it declares is the grader's, not counted against the
// limit.
TEST(WorkerProcessTest, ProcessorTimeLimitBackstopAndTheBudgetAfterTheVerdict) {
  std::string error;
  Worker busy;
  busy.processorTime = true;
  ASSERT_TRUE(busy.start(
      [] {
        for (volatile unsigned long i = 0;; i = i + 1) {
        }
        return 0;
      },
      0.2, 0, error))
      << error;
  while (!busy.poll()) usleep(1000);
  EXPECT_TRUE(busy.timedOut());
  EXPECT_FALSE(busy.stoppedByBackstop());
  EXPECT_NEAR(busy.seconds(), 0.2, 1e-9);
  EXPECT_GE(busy.processorSeconds(), 0.2);
  EXPECT_EQ(busy.takeProcess().killAndWait().signal, SIGKILL);

  Worker idle;
  idle.processorTime = true;
  ASSERT_TRUE(idle.start([] { return pause(); }, 0.1, 0, error)) << error;
  while (!idle.poll()) usleep(1000);
  EXPECT_TRUE(idle.timedOut());
  EXPECT_TRUE(idle.stoppedByBackstop());
  EXPECT_NEAR(idle.seconds(), 0.1 * Worker::kBackstop, 1e-9);
  idle.takeProcess().killAndWait();

  Worker diagnosing;
  diagnosing.processorTime = true;
  ASSERT_TRUE(diagnosing.start(
      [] {
        Worker::verdictRecorded();
        for (volatile unsigned long i = 0;; i = i + 1) {
        }
        return 0;
      },
      0.2, 0, error))
      << error;
  while (!diagnosing.poll()) usleep(1000);
  EXPECT_FALSE(diagnosing.timedOut());
  EXPECT_TRUE(diagnosing.verdictSeen());
  EXPECT_TRUE(diagnosing.diagnosisCut());
  EXPECT_EQ(diagnosing.ending().signal, SIGKILL);

  Worker drawing;
  drawing.processorTime = true;
  ASSERT_TRUE(drawing.start(
      [] {
        // 0.4 s of processor time, of which 0.3 s declared as the
        // grader's own: within a limit of 0.2 s.
        timespec t = {};
        double seconds = 0;
        while (seconds < 0.4) {
          clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
          seconds = double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
          Worker::ownCost(seconds > 0.3 ? 0.3 : seconds);
        }
        return 0;
      },
      0.2, 0, error))
      << error;
  while (!drawing.poll()) usleep(1000);
  EXPECT_FALSE(drawing.timedOut());
  EXPECT_TRUE(drawing.ending().exited);
  EXPECT_EQ(drawing.ending().code, 0);
}

// Runs `test` once per way of watching memory: the cgroup way where this
// machine allows it (said otherwise), and sampling, chosen by its variable.
void eachMemoryWatch(const std::function<void(MemoryWatch::Method)>& test) {
  if (MemoryWatch::method() == MemoryWatch::Method::Cgroup)
    test(MemoryWatch::Method::Cgroup);
  else
    std::cout << "not tried with cgroups here: " << MemoryWatch::whyNoCgroup() << "\n";
  setenv("VEXEL_GRADE_MEMORY_WATCH", "sample", 1);
  test(MemoryWatch::Method::Sampling);
  unsetenv("VEXEL_GRADE_MEMORY_WATCH");
}

Worker& runToEnd(Worker& worker, const std::function<int()>& body, long long memory) {
  std::string error;
  EXPECT_TRUE(worker.start(body, 120, memory, error)) << error;
  while (!worker.poll()) usleep(1000);
  return worker;
}

// Takes memory a mebibyte at a time, touching every page, until refused
// (straight from the kernel: a sanitized build's allocator would end the
// process its own way). A cgroup's limit ends the worker instead.
TEST(WorkerProcessTest, MemoryLimitIsReachedByAWorkerThatTakesMore) {
  eachMemoryWatch([](MemoryWatch::Method method) {
    Worker hungry;
    runToEnd(
        hungry,
        [] {
          for (int i = 0; i < 1024; ++i) {  // up to 1 GiB
            void* block =
                mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED) return errno == ENOMEM ? 42 : 1;
            memset(block, 1, 1 << 20);
          }
          return 0;
        },
        64LL << 20);
    if (method == MemoryWatch::Method::Sampling)
      EXPECT_EQ(hungry.ending().code, 42);
    else
      EXPECT_EQ(hungry.ending().signal, SIGKILL);
    EXPECT_TRUE(hungry.memoryLimitReached());
  });
}

// What a worker reads without owning it (a file the parent wrote, mapped
// as the reference frames are), a failure of its own, and the stacks of
// the driver's threads never count as reaching the limit.
TEST(WorkerProcessTest, MemoryLimitIsNotReachedByWhatTheLimitDoesNotCount) {
  TempFolder temp;
  const std::string frames = temp.file("frames");
  {
    std::ofstream out(frames, std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 160; ++i) out << block;  // 160 MiB, more than the allowance
  }
  const std::string previousThreads = getenv("LP_NUM_THREADS") ? getenv("LP_NUM_THREADS") : "";
  eachMemoryWatch([&](MemoryWatch::Method) {
    Worker reader;
    runToEnd(
        reader,
        [&] {
          int fd = open(frames.c_str(), O_RDONLY);
          size_t size = 160u << 20;
          void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
          if (map == MAP_FAILED) return 1;
          long sum = 0;
          for (size_t at = 0; at < size; at += 4096) sum += static_cast<const char*>(map)[at];
          return sum > 0 ? 0 : 1;
        },
        64LL << 20);
    EXPECT_TRUE(reader.ending().exited && reader.ending().code == 0);
    EXPECT_FALSE(reader.memoryLimitReached());

    Worker failing;
    runToEnd(
        failing, [] { return 1; }, 64LL << 20);
    EXPECT_EQ(failing.ending().code, 1);
    EXPECT_FALSE(failing.memoryLimitReached());

    // Sixteen threads reserve 128 MiB of stacks: more than the allowance.
    setenv("LP_NUM_THREADS", "16", 1);
    Worker threaded;
    runToEnd(
        threaded,
        [] {
          std::vector<std::thread> threads;
          for (int i = 0; i < 16; ++i) threads.emplace_back([] { usleep(10000); });
          for (std::thread& t : threads) t.join();
          return 0;
        },
        64LL << 20);
    setenv("LP_NUM_THREADS", previousThreads.c_str(), 1);
    EXPECT_TRUE(threaded.ending().exited && threaded.ending().code == 0) << threaded.errorOutput();
    EXPECT_FALSE(threaded.memoryLimitReached());
  });
}

// What a worker writes to its standard error is kept for its result, and
// never reaches the parent's.
TEST(WorkerProcessTest, AWorkersErrorOutputIsKept) {
  Worker noisy;
  runToEnd(
      noisy,
      [] {
        fputs("terminate called after throwing an instance of 'std::bad_alloc'\n", stderr);
        return 1;
      },
      0);
  EXPECT_EQ(noisy.errorOutput(),
            "terminate called after throwing an instance of 'std::bad_alloc'\n");
  TempFolder temp;
  std::string error;
  ASSERT_TRUE(noisy.saveErrors(temp.path, error)) << error;
  std::ifstream in(temp.file(Worker::kErrorFile));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "terminate called after throwing an instance of 'std::bad_alloc'");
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
  const std::string started = startTimeOf(getpid());
  std::string boot, pidns = fs::read_symlink("/proc/self/ns/pid").string();
  std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
  // A marker as a run on this host and namespace, on another host, or in
  // another namespace of this one writes it; an older grader's names no
  // host.
  auto here = [&](const std::string& owner) {
    return owner + "\nboot " + boot + "\npidns " + pidns + "\nhost here";
  };
  auto elsewhere = [&](const std::string& owner) {
    return owner + "\nboot 00000000-0000-0000-0000-000000000000\npidns " + pidns + "\nhost there";
  };
  auto otherNamespace = [&](const std::string& owner) {
    return owner + "\nboot " + boot + "\npidns pid:[1]\nhost container";
  };
  struct Leftover {
    std::string folder, marker;
    bool stale;  // its lease ran out an hour ago
    bool removed;
  };
  const std::string gone = std::to_string(dead) + " 1";
  const std::vector<Leftover> leftovers = {
      {"out/.vexel-grade-run-dead", here(gone), false, true},
      {"vexel-grade-run-dead", here(gone), false, true},
      // The pid in use again by another process: not the run that made it.
      {"out/.vexel-grade-run-reused", here(self + " 1"), false, true},
      {"out/.vexel-grade-run-live", here(self + " " + started), false, false},
      {"vexel-grade-run-live", here(self + " " + started), false, false},
      // A live process here keeps its folder whatever its lease says.
      {"out/.vexel-grade-run-live-stale", here(self + " " + started), true, false},
      // Elsewhere, a pid says nothing: only the lease counts.
      {"out/.vexel-grade-run-remote", elsewhere(gone), false, false},
      {"vexel-grade-run-remote", elsewhere(gone), false, false},
      {"out/.vexel-grade-run-remote-stale", elsewhere(gone), true, true},
      {"out/.vexel-grade-run-contained", otherNamespace(gone), false, false},
      {"out/.vexel-grade-run-contained-stale", otherNamespace(gone), true, true},
      {"out/.vexel-grade-run-older", gone, false, false},
      {"out/.vexel-grade-run-older-stale", gone, true, true},
      {"out/.vexel-grade-run-unmarked", "", false, false},
      // Taken by a run that was killed while it removed them: anyone's to
      // finish, whatever they hold.
      {"out/.vexel-grade-run-taken.gone", "", false, true},
      {"vexel-grade-run-taken.gone", here(self + " " + started), false, true},
      {"out/student", here(gone), true, false},
  };
  for (const Leftover& l : leftovers) {
    fs::create_directories(temp.file(l.folder));
    std::ofstream(temp.file(l.folder + "/shader.frag")) << "a copy";
    const std::string marker = temp.file(l.folder + "/owner");
    if (!l.marker.empty()) std::ofstream(marker) << l.marker << "\n";
    if (l.stale)
      fs::last_write_time(marker, fs::file_time_type::clock::now() - std::chrono::hours(1));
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
  // The live run's three, the unmarked one and the four fresh leases.
  EXPECT_EQ(runs, 8u);
  if (previous.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", previous.c_str(), 1);
}

// A run stopped beyond its lease whose folder another run took: it says
// so, and leaves the tombstone to the run that took it.
TEST(WorkerProcessTest, ARunWhoseFolderWasTakenSaysSoAndLeavesIt) {
  TempFolder temp;
  std::string previous = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", temp.path.c_str(), 1);
  fs::create_directory(temp.file("out"));
  {
    RunFolders folders;
    std::string error, why;
    ASSERT_TRUE(folders.make(temp.file("out"), error)) << error;
    EXPECT_FALSE(folders.taken(why)) << why;
    const std::string run = fs::path(folders.sharedPictures()).parent_path().string();
    const std::string tombstone = run + RunFolders::kTombstone;
    ASSERT_EQ(rename(run.c_str(), tombstone.c_str()), 0);
    EXPECT_TRUE(folders.taken(why));
    EXPECT_NE(why.find("another run took this run for dead"), std::string::npos) << why;
    EXPECT_NE(why.find(run), std::string::npos) << why;
    // Even a folder made at its old path meanwhile is not this run's.
    fs::create_directory(run);
    folders.remove();
    EXPECT_TRUE(fs::exists(tombstone + "/owner"));
    EXPECT_TRUE(fs::is_directory(run));
  }
  if (previous.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", previous.c_str(), 1);
}

}  // namespace
