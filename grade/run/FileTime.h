#pragma once

#include <string>

// A file's modification time in nanoseconds since the epoch, or -1 when it
// cannot be read (gone, unreadable folder).
long long modifiedNanoseconds(const std::string& file);
