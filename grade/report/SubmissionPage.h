#pragma once

#include <string>

#include "ResultSet.h"

// Who the page is for: the teacher, in the report beside the class page; or
// the student alone, with no way back to the class and no folder of the
// teacher's machine.
enum class PageReader { Teacher, Student };

// One submission's own page ("index.html" in its result folder): its
// status and message, the compile log when it failed, the run's settings,
// and every case with its figures per channel and its three pictures at
// full size.
std::string submissionPage(const GradedSubmission& submission, const std::string& outDir,
                           PageReader reader = PageReader::Teacher);
