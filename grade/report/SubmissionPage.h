#pragma once

#include <string>

#include "ResultSet.h"

// One submission's own page ("index.html" in its result folder): its
// status and message, the compile log when it failed, the run's settings,
// and every case with its figures per channel and its three pictures at
// full size.
std::string submissionPage(const GradedSubmission& submission, const std::string& outDir);
