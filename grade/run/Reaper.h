#pragma once

#include <string>
#include <vector>

#include "ChildProcess.h"

// Killed workers on their way out. A process that held gigabytes takes
// seconds to give them back; the batch records its result at the deadline
// and goes on, and the reaper collects the process later, removing the
// folders it was writing into only once nothing can write there any more.
class Reaper {
 public:
  ~Reaper();
  void adopt(ChildProcess process, std::vector<std::string> folders);
  // Reaps those that are gone, without waiting.
  void collect();
  // Waits for every one (each was sent SIGKILL, so briefly).
  void collectAll();

 private:
  struct Dying {
    ChildProcess process;
    std::vector<std::string> folders;
  };
  static void removeFolders(const Dying& dying);
  std::vector<Dying> dying;
};
