/*
 * Gives steady-clock seconds for timing durations and the current UTC time as ISO 8601 text.
 */
#include "Clock.h"

#include <chrono>
#include <ctime>

namespace Clock {

double seconds() {
  using namespace std::chrono;
  // The steady clock's epoch is arbitrary, so only differences between readings mean anything.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string isoDate() {
  std::time_t t = std::time(nullptr);
  struct tm utc;
  gmtime_r(&t, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace Clock
