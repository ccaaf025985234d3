// Start-up time to the first drawn frame: the real program (window, panel,
// curve file, the scene's first load of its texture, fourteen programs and
// cube map, then its first frame) against a trivial toolkit OpenGL window
// program, started in alternating blocks in the same run, so both see the
// same machine load. A preloaded hook ends each process at its first buffer swap, so the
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

#include "BlockRatio.h"

extern char** environ;

namespace {

constexpr int kWarmUp = 2;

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

}  // namespace

int main() {
  bool failed = false;
  auto start = [&failed](const char* program) {
    double ms = startUpMs(program);
    failed = failed || ms < 0;
    return ms;
  };
  auto vexel = [&start] { return start(VEXEL_PROGRAM); };
  auto trivial = [&start] { return start(VEXEL_TRIVIAL_PROGRAM); };
  // The first starts fill the file cache.
  for (int i = 0; i < kWarmUp; ++i) {
    vexel();
    trivial();
  }
  BlockRatio r = alternatingBlocks(1, vexel, trivial);
  if (failed) {
    std::fprintf(stderr, "StartupBench: a program ended without drawing a frame\n");
    return 1;
  }
  std::printf("start-up to the first drawn frame, %d starts each, alternately\n", kBlocks);
  std::printf("%-34s %10s %10s %8s %8s\n", "figure", "vexel ms", "trivial ms", "ratio", "target");
  std::printf("%-34s %10.1f %10.1f %8.2f %8s\n", "exec to first frame", r.a, r.b, r.median,
              "<=1.50");
  printResult("startup_first_frame_vs_trivial", r, "<=1.50");
  return 0;
}
