#pragma once

#include <string>

// Puts the complete folder `staged` at `target` in one step: a reader (or
// a run killed at any moment) finds the earlier folder or the new one,
// never neither. The earlier folder is then removed. False with the reason
// when the file system refuses.
bool replaceFolder(const std::string& staged, const std::string& target, std::string& error);
