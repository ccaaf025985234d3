#pragma once

#include <string>

#include "ResultSet.h"

// Reports built from the per-submission "result.json" files in an output
// folder, so nothing is measured twice: a report can be rebuilt at any time
// from the folders alone (also when several machines graded into one
// folder).

// Rewrites "index.html", each submission's own page and "grades.csv" in
// `outDir` from every `outDir`/*/result.json. Returns false with a message
// in `error` when a file cannot be written.
bool writeClassReports(const std::string& outDir, std::string& error);

// The results of the run's own class (ClassRoll) in `outDir`; the other
// result folders are in its `notInClass`.
ResultSet readClassResults(const std::string& outDir);

// Writes the results file that course autograding platforms read, for the
// one submission whose result is `resultJson`, its cases' points scaled to
// a total of `points` when that is given (>= 0; see platformResults()). Returns false with a
// message in `error` on failure.
bool writePlatformResults(const std::string& resultJson, double points, const std::string& file,
                          std::string& error);
