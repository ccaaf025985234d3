#include "MemoryWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "Clock.h"

// Called by a sanitized build's runtime as it ends the process for an
// error of its own (such as an allocation the limit refused). Absent from
// a plain build.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {
// In a worker on the sampling way: the page its parent reads its last
// sample from.
long long* ownSamples = nullptr;

// VmData of `statusFile` in kB, or 0; only system calls, so that a signal
// handler may call it.
long long dataKb(const char* statusFile) {
  int fd = open(statusFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[4096];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  const char* at = strstr(text, "VmData:");
  if (!at) return 0;
  at += 7;
  while (*at == ' ' || *at == '\t') ++at;
  long long kb = 0;
  while (*at >= '0' && *at <= '9') kb = kb * 10 + (*at++ - '0');
  return kb;
}

void recordOwnSample() {
  if (!ownSamples) return;
  long long kb = dataKb("/proc/self/status");
  if (kb > ownSamples[0]) ownSamples[0] = kb;
}

void recordAndDie(int) { recordOwnSample(); }

bool writeFile(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  return close(fd) == 0 && written;
}

std::string readWord(const std::string& path) {
  std::ifstream in(path);
  std::string all, word;
  while (in >> word) all += " " + word;
  return all + " ";
}

// Worker cgroups a dying worker still held when they were to go: removed
// once it is gone.
std::set<std::string>& leftGroups() {
  static struct Left {
    std::set<std::string> groups;
    ~Left() {
      for (const std::string& g : groups) rmdir(g.c_str());
    }
  } left;
  return left.groups;
}

struct Choice {
  MemoryWatch::Method method = MemoryWatch::Method::Sampling;
  std::string base;  // the cgroup folder worker cgroups are made in
  std::string why;
};

Choice choose() {
  Choice c;
  // The cgroup v2 hierarchy, and this process's place in it.
  std::ifstream mounts("/proc/self/mounts");
  std::string line, mount;
  while (mount.empty() && std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    if (fields >> device >> point >> type && type == "cgroup2") mount = point;
  }
  if (mount.empty()) {
    c.why = "no cgroup v2 hierarchy is mounted";
    return c;
  }
  std::ifstream own("/proc/self/cgroup");
  std::string path;
  while (std::getline(own, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty()) {
    c.why = "this process has no place in the cgroup v2 hierarchy";
    return c;
  }
  c.base = mount + (path == "/" ? "" : path);
  if (readWord(c.base + "/cgroup.controllers").find(" memory ") == std::string::npos) {
    c.why = "the memory controller is not in " + c.base +
            "/cgroup.controllers (a cgroup v1 hierarchy may hold it)";
    return c;
  }
  if (readWord(c.base + "/cgroup.subtree_control").find(" memory ") == std::string::npos &&
      !writeFile(c.base + "/cgroup.subtree_control", "+memory")) {
    c.why = "cannot enable the memory controller in " + c.base + ": " + strerror(errno);
    return c;
  }
  std::string probe = c.base + "/vexel-grade-" + std::to_string(getpid()) + "-probe";
  if (mkdir(probe.c_str(), 0755) != 0) {
    c.why = "cannot make a cgroup in " + c.base + ": " + strerror(errno);
    return c;
  }
  bool limits = access((probe + "/memory.max").c_str(), W_OK) == 0;
  rmdir(probe.c_str());
  if (!limits) {
    c.why = "a cgroup made in " + c.base + " has no writable memory.max";
    return c;
  }
  c.method = MemoryWatch::Method::Cgroup;
  return c;
}

// The machine is looked at once; the variable every time, so a test can
// try both ways in one process.
const Choice& choice() {
  static const Choice machine = choose();
  static const Choice forced = {MemoryWatch::Method::Sampling, "",
                                "$VEXEL_GRADE_MEMORY_WATCH chose sampling"};
  const char* chosen = getenv("VEXEL_GRADE_MEMORY_WATCH");
  return chosen && std::string(chosen) == "sample" ? forced : machine;
}
}  // namespace

MemoryWatch::~MemoryWatch() {
  removeGroup();
  if (shared) munmap(shared, 4096);
}

MemoryWatch::Method MemoryWatch::method() { return choice().method; }

const std::string& MemoryWatch::whyNoCgroup() { return choice().why; }

bool MemoryWatch::prepare(long long bytes, std::string& error) {
  removeGroup();
  for (auto it = leftGroups().begin(); it != leftGroups().end();)
    it = rmdir(it->c_str()) == 0 || errno == ENOENT ? leftGroups().erase(it) : std::next(it);
  allowance = bytes;
  used = bytes > 0 ? method() : Method::Sampling;
  peak = 0;
  reached = false;
  lastSample = 0;
  startData = dataKb("/proc/self/status");
  if (!shared) {
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
      error = std::string("cannot start a worker process: ") + strerror(errno);
      return false;
    }
    shared = static_cast<long long*>(page);
  }
  shared[0] = 0;  // the worker's own last VmData, kB
  shared[1] = 0;  // -1: it could not join its cgroup
  shared[2] = 0;  // its VmData as it set its limit, kB
  // Each of the driver's drawing threads reserves a stack, which counts
  // as data memory though little of it is touched: the limit leaves room
  // for them, so the thread count alone never starves a grade.
  extra = 0;
  if (const char* threads = getenv("LP_NUM_THREADS")) {
    struct rlimit stack = {};
    getrlimit(RLIMIT_STACK, &stack);
    long long size = stack.rlim_cur == RLIM_INFINITY ? 8 << 20 : (long long)stack.rlim_cur;
    extra = atoll(threads) * size;
  }
  if (used != Method::Cgroup) return true;
  // A new cgroup for every worker: one left by an earlier process of the
  // same id (a pid reused) would bring its out-of-memory count along, and
  // a later worker would be called out of memory for it. One that cannot
  // be removed (a process still in it) is passed over.
  static unsigned serial = 0;
  for (int tries = 0;; ++tries) {
    group =
        choice().base + "/vexel-grade-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    if (mkdir(group.c_str(), 0755) == 0) break;
    if (errno == EEXIST && rmdir(group.c_str()) == 0 && mkdir(group.c_str(), 0755) == 0) break;
    if (errno != EEXIST && errno != EBUSY && errno != ENOTEMPTY) tries = 100;
    if (tries >= 100) {
      error = "cannot make the cgroup " + group + ": " + strerror(errno);
      group.clear();
      return false;
    }
  }
  // Read as a difference all the same, should the kernel keep counts.
  startEvents = outOfMemoryEvents();
  if (!writeFile(group + "/memory.max", std::to_string(bytes))) {
    error = "cannot set " + group + "/memory.max: " + strerror(errno);
    return false;
  }
  // Swapped out, the worker would only grow slow, never reach its limit.
  writeFile(group + "/memory.swap.max", "0");
  return true;
}

void MemoryWatch::enter() {
  if (allowance <= 0) return;
  if (used == Method::Cgroup) {
    if (writeFile(group + "/cgroup.procs", "0")) return;
    shared[1] = -1;
  }
  // Counted from what the worker already holds, so the allowance is the
  // same whatever the grader itself maps (a sanitized build reserves
  // terabytes of address space up front; a plain build a few megabytes).
  startData = dataKb("/proc/self/status");
  rlim_t limit = rlim_t(startData) * 1024 + rlim_t(allowance + extra);
  struct rlimit rl = {limit, limit};
  setrlimit(RLIMIT_DATA, &rl);
  // One more sample as the worker ends, however it ends.
  ownSamples = shared;
  struct sigaction action = {};
  action.sa_handler = recordAndDie;
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGABRT, &action, nullptr);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(recordOwnSample);
  shared[2] = startData;
}

void MemoryWatch::atEnd() { recordOwnSample(); }

void MemoryWatch::sample(pid_t pid) {
  if (allowance <= 0 || used == Method::Cgroup || pid <= 0) return;
  double now = Clock::seconds();
  if (now - lastSample < 0.05) return;
  lastSample = now;
  long long kb = dataKb(("/proc/" + std::to_string(pid) + "/status").c_str());
  if (kb > 0) peak = std::max(peak, (kb - (shared[2] ? shared[2] : startData)) * 1024);
}

void MemoryWatch::finish() {
  if (allowance <= 0) return;
  if (used == Method::Cgroup && shared[1] == 0) {
    reached = outOfMemoryEvents() > startEvents;
    std::ifstream(group + "/memory.peak") >> peak;
    removeGroup();
    return;
  }
  if (shared[0] > 0)
    peak = std::max(peak, (shared[0] - (shared[2] ? shared[2] : startData)) * 1024);
  reached = peak >= allowance + extra - allowance / 8;
  removeGroup();
}

long long MemoryWatch::outOfMemoryEvents() const {
  std::ifstream events(group + "/memory.events");
  std::string name;
  long long count = 0, total = 0;
  while (events >> name >> count)
    if (name == "oom" || name == "oom_kill") total += count;
  return total;
}

bool MemoryWatch::reachedSoFar() const {
  if (allowance <= 0) return false;
  if (used == Method::Cgroup && shared[1] == 0) return outOfMemoryEvents() > startEvents;
  long long seen = peak;
  if (shared[0] > 0)
    seen = std::max(seen, (shared[0] - (shared[2] ? shared[2] : startData)) * 1024);
  return seen >= allowance + extra - allowance / 8;
}

void MemoryWatch::removeGroup() {
  if (group.empty()) return;
  if (rmdir(group.c_str()) != 0 && errno != ENOENT) leftGroups().insert(group);
  group.clear();
}
