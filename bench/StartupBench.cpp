// Start-up time to the first drawn frame: the real program (window, panel,
// curve file, the scene's first load of its texture, fourteen programs and
// cube map, then its first frame) against a trivial toolkit OpenGL window
// program, started alternately in the same run, so both see the same machine
// load. A preloaded hook ends each process at its first buffer swap, so the
// time from exec to exit is the time to the first frame. Run from the run
// folder (scripts/bench.sh does), where the program finds its files.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kWarmUp = 2;
constexpr int kRuns = 15;

using Clock = std::chrono::steady_clock;

// Milliseconds from exec to the end of the process, or a negative number
// when it failed or drew nothing within a minute.
double startUpMs(const char* program) {
  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("LD_PRELOAD=", 0) != 0) variables.push_back(*e);
  variables.push_back(std::string("LD_PRELOAD=") + VEXEL_FIRST_FRAME_HOOK);
  std::vector<char*> env;
  for (std::string& v : variables) env.push_back(&v[0]);
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid;
  int failed = posix_spawn(&pid, program, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (Clock::now() - start > std::chrono::seconds(60)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(200);
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::vector<double> program, trivial;
  for (int i = 0; i < kWarmUp + kRuns; ++i) {
    double p = startUpMs(VEXEL_PROGRAM), t = startUpMs(VEXEL_TRIVIAL_PROGRAM);
    if (p < 0 || t < 0) {
      std::fprintf(stderr, "StartupBench: a program ended without drawing a frame\n");
      return 1;
    }
    if (i >= kWarmUp) {  // the first starts fill the file cache
      program.push_back(p);
      trivial.push_back(t);
    }
  }
  double p = median(program), t = median(trivial);
  std::printf("start-up to the first drawn frame, %d starts each, alternately\n", kRuns);
  std::printf("%-34s %10s %10s %8s %8s\n", "figure", "vexel ms", "trivial ms", "ratio", "target");
  std::printf("%-34s %10.1f %10.1f %8.2f %8s\n", "exec to first frame", p, t, p / t, "<=1.50");
  std::printf("RESULT startup_first_frame_vs_trivial %.3f <=1.50\n", p / t);
  return 0;
}
