#pragma once

#include <sys/types.h>

#include <string>

// A worker's memory allowance, and whether the worker reached it. Decided
// on what the limit counts, so that a status of out-of-memory means the
// limit was reached:
// - where the machine allows it (cgroup v2 with the memory controller
//   delegated to this process, as for root), each worker runs in a cgroup
//   of its own whose memory.max is the allowance; the limit was reached
//   when memory.events counts an out-of-memory event;
// - otherwise the kernel refuses the worker data memory (RLIMIT_DATA)
//   beyond its allowance, and the worker's VmData is sampled while it runs
//   (every 50 ms) and once more as it ends; the limit was reached when the
//   data memory it took came within an eighth of the allowance (a refused
//   request itself is seen by no sampler).
// Memory the worker shares with others (the mapped reference frames, the
// parent's pages) counts in neither.
// $VEXEL_GRADE_MEMORY_WATCH=sample chooses the second way (for tests).
class MemoryWatch {
 public:
  enum class Method { Cgroup, Sampling };

  MemoryWatch() = default;
  ~MemoryWatch();
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;

  // The way this machine allows, decided once per process.
  static Method method();
  // Why the cgroup way is not taken here ("" when it is).
  static const std::string& whyNoCgroup();

  // In the parent, before the fork: `bytes` of allowance (0: none).
  // False with the reason when the worker's cgroup cannot be made.
  bool prepare(long long bytes, std::string& error);
  // In the worker, first thing: joins its cgroup, or sets its data limit.
  void enter();
  // In the worker, as its body returns (or throws): one last sample.
  static void atEnd();
  // In the parent, while the worker `pid` runs: samples its data memory
  // when the last sample is 50 ms old.
  void sample(pid_t pid);
  // In the parent, once the worker has ended: reads what it came to.
  void finish();

  bool limitReached() const { return reached; }
  // In the parent, while the worker runs or before finish(): whether the
  // limit was reached so far (the worker's own last sample included).
  bool reachedSoFar() const;
  // The largest memory seen, in bytes (the cgroup's peak, or VmData's
  // growth over the worker's start).
  long long peakBytes() const { return peak; }

 private:
  void removeGroup();
  // The cgroup's out-of-memory events.
  long long outOfMemoryEvents() const;

  Method used = Method::Sampling;
  long long allowance = 0;
  std::string group;        // the worker's cgroup folder, for the cgroup way
  long long startEvents = 0;  // its out-of-memory events as it was made
  long long startData = 0;  // VmData in kB when the worker started
  long long extra = 0;      // what the limit adds for the driver's thread stacks
  double lastSample = 0;
  long long* shared = nullptr;  // the worker's own samples, in a page both see
  long long peak = 0;
  bool reached = false;
};
