#include "RunLease.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

const char* const RunLease::kMarker = "owner";

namespace {
// When the process `pid` started, in clock ticks since boot (field 22 of
// /proc/PID/stat), or "" when there is no such process. With the pid it
// names one process: a pid used again later has another start time.
std::string startTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return "";
  // The command name, field 2, is in parentheses and may hold spaces.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int n = 3; n <= 22 && fields >> field; ++n)
    if (n == 22) return field;
  return "";
}

// This kernel's boot: a fresh random id at every boot, so two machines
// (or one machine before and after a restart) never share it.
std::string bootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id.empty() ? "unknown" : id;
}

// This process's PID namespace ("pid:[4026531836]"): processes in two
// namespaces cannot see each other's ids.
std::string pidNamespace() {
  char link[128];
  ssize_t n = readlink("/proc/self/ns/pid", link, sizeof link - 1);
  return n > 0 ? std::string(link, size_t(n)) : "unknown";
}

std::string hostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The folders whose leases this process renews, and the thread that
// renews them while there are any. Workers are forked beside the thread:
// they never touch this, so the lock it may hold at a fork is not theirs.
class Renewer {
 public:
  static Renewer& get() {
    static Renewer renewer;
    return renewer;
  }
  ~Renewer() { stop(); }

  void add(const std::string& marker) {
    std::unique_lock<std::mutex> lock(mutex);
    markers.insert(marker);
    if (!thread.joinable()) {
      ending = false;
      thread = std::thread([this] { renew(); });
    }
  }
  void remove(const std::string& marker) {
    bool last;
    {
      std::unique_lock<std::mutex> lock(mutex);
      markers.erase(marker);
      last = markers.empty();
    }
    if (last) stop();
  }

 private:
  void stop() {
    {
      std::unique_lock<std::mutex> lock(mutex);
      ending = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
  // Ten renewals per lease, so a late one or two never let it lapse.
  void renew() {
    const auto period = std::chrono::duration<double>(RunLease::leaseSeconds() / 10);
    std::unique_lock<std::mutex> lock(mutex);
    while (!wake.wait_for(lock, period, [this] { return ending; }))
      for (const std::string& marker : markers) utimensat(AT_FDCWD, marker.c_str(), nullptr, 0);
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::set<std::string> markers;
  std::thread thread;
  bool ending = false;
};

// Seconds since the file at `path` last changed, or -1 when it has no
// status.
double age(const std::string& path) {
  struct stat s;
  if (lstat(path.c_str(), &s) != 0) return -1;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return double(now.tv_sec - s.st_mtim.tv_sec) + (now.tv_nsec - s.st_mtim.tv_nsec) / 1e9;
}
}  // namespace

double RunLease::leaseSeconds() {
  if (const char* text = getenv("VEXEL_GRADE_LEASE_SECONDS")) {
    char* end = nullptr;
    double seconds = strtod(text, &end);
    if (end != text && *end == '\0' && seconds > 0) return seconds;
  }
  return 600;
}

bool RunLease::mark(const std::string& folder, std::string& error) {
  const std::string marker = folder + "/" + kMarker;
  // The first line is what markers held before hosts were named: a run of
  // an older grader still reads the pid and start time from it.
  std::ofstream out(marker);
  out << getpid() << " " << startTime(getpid()) << "\n"
      << "boot " << bootId() << "\n"
      << "pidns " << pidNamespace() << "\n"
      << "host " << hostName() << "\n";
  out.close();
  if (!out) {
    error = "cannot write in \"" + folder + "\": " + strerror(errno ? errno : EIO);
    return false;
  }
  Renewer::get().add(marker);
  return true;
}

void RunLease::release(const std::string& folder) { Renewer::get().remove(folder + "/" + kMarker); }

bool RunLease::abandoned(const std::string& folder) {
  const std::string marker = folder + "/" + kMarker;
  std::ifstream in(marker);
  long long pid = 0;
  std::string started, line, boot, pidns;
  if (in >> pid >> started) {
    std::getline(in, line);
    while (std::getline(in, line)) {
      if (line.rfind("boot ", 0) == 0) boot = line.substr(5);
      if (line.rfind("pidns ", 0) == 0) pidns = line.substr(6);
    }
  }
  if (pid > 0 && boot == bootId() && pidns == pidNamespace()) {
    // A process this one can see: the marker's pid is the truth.
    std::string now = startTime(pid_t(pid));
    if (now.empty()) return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    return now != started;
  }
  double since = age(pid > 0 ? marker : folder);
  return since > leaseSeconds();
}
