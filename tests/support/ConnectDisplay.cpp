// Linked into every test program: connects the toolkit to the test X server
// before any test runs, with the program's own retries, so a connection the
// busy server refuses once does not fail a test that has nothing to do with
// it.
#include <cstdlib>

#include "DisplayConnection.h"

namespace {
const bool connected = std::getenv("DISPLAY") ? connectToDisplay() : false;
}  // namespace
