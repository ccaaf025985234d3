#include "ChildProcess.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

ChildProcess::~ChildProcess() {
  if (running()) killAndWait();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid(std::exchange(other.pid, 0)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (running()) killAndWait();
    pid = std::exchange(other.pid, 0);
  }
  return *this;
}

bool ChildProcess::start(const std::function<int()>& body, std::string& error) {
  if (running()) killAndWait();
  // Nothing buffered may be written twice, once by each process.
  fflush(stdout);
  fflush(stderr);
  pid = fork();
  if (pid < 0) {
    pid = 0;
    error = std::string("cannot start a worker process: ") + strerror(errno);
    return false;
  }
  if (pid == 0) {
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

bool ChildProcess::wait(bool block, Ending& ending) {
  if (!running()) return true;
  int status = 0;
  struct rusage usage = {};
  pid_t done;
  // A signal the parent handles (Ctrl-C) interrupts the wait: wait again.
  do {
    done = wait4(pid, &status, block ? 0 : WNOHANG, &usage);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  ending = Ending();
  pid = 0;
  if (done < 0) {
    // The process is not ours to wait for any more (SIGCHLD ignored by
    // whoever started the grader): whatever it did is unknown.
    ending.lostError = errno;
    return true;
  }
  ending.peakKb = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    ending.exited = true;
    ending.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ending.signal = WTERMSIG(status);
  }
  return true;
}

bool ChildProcess::poll(Ending& ending) { return wait(false, ending); }

void ChildProcess::kill() {
  if (running()) ::kill(pid, SIGKILL);
}

ChildProcess::Ending ChildProcess::killAndWait() {
  kill();
  Ending ending;
  wait(true, ending);
  return ending;
}
