#pragma once

#include <string>

#include "ResultSet.h"

// The page a teacher opens first ("index.html" in the output folder): the
// run's settings, then one row per submission with its status in words, its
// cases passed, its worst share per channel, its time and the three
// pictures of its worst case, each row linking to the submission's page.
std::string classPage(const ResultSet& results, const std::string& outDir);
