#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

// One forked process, owned: whatever path the parent leaves by (an early
// return, an exception, an interrupted batch), the destructor kills and
// reaps it, so no worker outlives the folders and files it was given.
class ChildProcess {
 public:
  // How the process ended.
  struct Ending {
    bool exited = false;  // by itself, with `code`
    int code = 0;
    int signal = 0;        // the signal that ended it, when not `exited`
    int lostError = 0;     // errno when the parent could not wait for it
    long long peakKb = 0;  // its largest resident size, in KiB
  };

  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Forks; the child runs `body` and ends with its return value, never
  // returning into the caller's code. False with a message when no
  // process can be made.
  bool start(const std::function<int()>& body, std::string& error);
  bool running() const { return pid > 0; }
  pid_t id() const { return pid; }
  // True once the process has ended (then `ending` says how); never blocks.
  bool poll(Ending& ending);
  // Sends SIGKILL; the process still has to be reaped.
  void kill();
  // Kills the process and waits until it is gone.
  Ending killAndWait();

 private:
  bool wait(bool block, Ending& ending);
  pid_t pid = 0;
};
