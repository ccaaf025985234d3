#pragma once

#include <string>

// The grader's two clocks: seconds on a clock that never jumps, for
// deadlines and durations, and the calendar date a result records.
namespace Clock {
double seconds();
// Now in ISO 8601 UTC ("2026-01-31T12:00:00Z").
std::string isoDate();
}  // namespace Clock
