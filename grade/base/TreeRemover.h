#pragma once

#include <string>

// Removes a folder and everything in it at any depth, holding two
// descriptors at most: std::filesystem::remove_all holds one per level, so
// a tree deeper than the descriptors a process may open is left behind,
// and silently. Links are removed, never followed.
//
// Each folder is listed once, so a folder of n entries costs about n
// unlinks, as `rm -rf` does. The walk goes back up by "..", and another
// process may move a folder of the tree while it is inside (a run placing
// a result while a run that took it for dead removes its folder): every
// folder it comes back to must be the one it left, by device and inode,
// or the walk stops there. So it never leaves the tree it was given.
class TreeRemover {
 public:
  // Removes `path` (a file, a link or a folder). Returns false with the
  // errno in `error` when something stays (ESTALE when the tree was moved
  // under the walk); a path already gone is removed.
  static bool remove(const std::string& path, int* error = nullptr);
};
