#pragma once

#include <string>

#include "GradeOptions.h"
#include "GradeResult.h"

// The settings of a run: the cases file (the built-in one unless --cases
// names another) with the command line's options over it, the reference
// resolved, the setups meant for that reference kept and each checked
// against the scene's controls. Makes no OpenGL call. False with a message
// for a usage error: a broken file, an unknown reference, a setup naming a
// control the window does not have or a value outside its range.
bool planGrade(const GradeOptions& options, GradeSettings& settings, std::string& error);

// The panel label and choice of a reference given by label or program name;
// false when it names no solution.
bool resolveReference(const std::string& wanted, GradeSettings& settings);
