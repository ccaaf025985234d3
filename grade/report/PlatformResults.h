#pragma once

#include <string>

#include "GradeResult.h"

// The results file that course autograding platforms read, built from one
// submission's result: `score` and `max_score`, the `execution_time` in
// seconds, an `output` for the student (the compile log when the shaders
// did not compile), and `tests`, one entry per case. Each case is worth the
// points its result records, scaled to a total of `points` when that is
// given (>= 0); a result without points shares `points` (100 when not
// given) evenly. A submission whose cases were never
// drawn scores 0 and lists every case the run would have drawn as failed,
// so the student sees the same list of tests whatever went wrong.
std::string platformResults(const GradeResult& result, double points);
