#include "Interruption.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }
}  // namespace

namespace Interruption {

void catchSignals() {
  struct sigaction action = {};
  action.sa_handler = onInterrupt;
  // Reads and writes under way go on; the loops that wait look at the
  // flag.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool requested() { return interrupted != 0; }

}  // namespace Interruption
