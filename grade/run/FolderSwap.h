#pragma once

#include <string>

// Puts the complete folder `staged` at `target` in one step: a reader (or
// a run killed at any moment) finds the earlier folder or the new one,
// never neither. The earlier folder is then removed, or, given `earlier`,
// left for the caller to remove at a better moment: `earlier` is where it
// now is (beside `staged`), or empty when there was none. False with the
// reason when the file system refuses.
bool replaceFolder(const std::string& staged, const std::string& target, std::string& error,
                   std::string* earlier = nullptr);
