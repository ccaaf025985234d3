#pragma once

#include <string>

// Removes a folder and everything in it at any depth, holding two
// descriptors at most: std::filesystem::remove_all holds one per level, so
// a tree deeper than the descriptors a process may open is left behind,
// and silently. Links are removed, never followed.
class TreeRemover {
 public:
  // Removes `path` (a file, a link or a folder). Returns false with the
  // errno in `error` when something stays; a path already gone is removed.
  static bool remove(const std::string& path, int* error = nullptr);
};
