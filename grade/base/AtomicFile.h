#pragma once

#include <string>

// Replaces the file at `path` with `content` in one step: the bytes go to a
// fresh temporary file beside it, which is then renamed over it. A reader
// (a browser reloading the report while a batch runs, another machine on a
// shared folder) sees the old file or the new one, never half of one; two
// writers at once never share a temporary file. The file gets the usual
// permissions (0666 less the umask), so a report can be served to others.
// Returns false with a message naming the file when it cannot be written;
// the old file is then left as it was.
bool writeFileAtomically(const std::string& path, const std::string& content, std::string& error);
