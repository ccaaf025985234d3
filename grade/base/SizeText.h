#pragma once

#include <string>

// A size in bytes as messages give it: "12.3 KB" below a megabyte, else
// "4.5 MB" (binary units, one decimal).
std::string sizeText(long long bytes);
