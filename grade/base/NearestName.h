#pragma once

#include <string>
#include <vector>

// The name a mistyped one was probably meant to be: the one of `names`
// that holds the typed word, or is held by it ("points_per_case" for
// "points", "--jobs" for "--job"), else the one fewest edits away when that
// is close enough to be a typo. Empty when none is near, or when several
// names hold the word alike.
std::string nearestName(const std::string& typed, const std::vector<std::string>& names);

// " (did you mean \"NAME\"?)" for the nearest name, or empty.
std::string didYouMean(const std::string& typed, const std::vector<std::string>& names);
