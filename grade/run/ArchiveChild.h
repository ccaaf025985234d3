#pragma once

#include <string>

#include "Archive.h"

// Unpacks an archive in a process of its own, with a deadline and a memory
// limit: an archive made to stall or to exhaust the grader costs its own
// submission a status, never the run. What the child found (the outcome,
// the message, what it left out) comes back through a file beside the
// folder it unpacked into.
class ArchiveChild {
 public:
  ArchiveChild(double timeoutSeconds, long long memoryBytes)
      : timeoutSeconds(timeoutSeconds), memoryBytes(memoryBytes) {}

  // As archive.unpack(archiveFd, folder, member), in a child process.
  Archive::Outcome operator()(Archive& archive, int archiveFd, const std::string& folder,
                              const std::string& member = "") const;

 private:
  double timeoutSeconds;
  long long memoryBytes;
};
