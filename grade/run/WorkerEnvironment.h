#pragma once

#include <string>
#include <vector>

// The environment a worker draws in: an allow-list, not the teacher's
// shell. Mesa reads lower-case driver settings from the environment and
// from drirc files (~/.drirc, /etc/drirc, the system's drirc folder); one
// such setting can turn a compile error into a pass, and none of them is in
// a result's key. So a worker gets only the variables the driver is meant
// to see, with HOME and DRIRC_CONFIGDIR naming an empty folder of the
// run's own, where no settings file can be; /etc/drirc, which Mesa reads
// whatever DRIRC_CONFIGDIR says, is covered by a file that sets nothing
// where the worker may mount (root).
class WorkerEnvironment {
 public:
  // Builds the list from the current environment, once DriverEnvironment
  // has pinned the driver's variables: those, and with `gpu` also the
  // display's and the GPU drivers' own (upper-case) variables, which the
  // teacher chose by choosing the GPU.
  static void prepare(bool gpu, const std::string& emptyFolder);
  // In a worker, before it loads anything: its environment becomes the
  // prepared list, and /etc/drirc is covered where it can be. Nothing
  // prepared: unchanged.
  static void enter();
  // The prepared list, "NAME=value" each.
  static const std::vector<std::string>& entries();
};
