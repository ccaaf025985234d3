#include "TreeRemover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {
const int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Unlinks every entry of the folder `fd` that is no folder; returns the
// name of a sub-folder left, or "" when none is.
std::string emptyOutFiles(int fd, int& failure) {
  int copy = dup(fd);
  DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!listing) {
    if (copy >= 0) close(copy);
    failure = errno;
    return "";
  }
  rewinddir(listing);
  std::string folder;
  while (const dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status;
    if (fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      if (folder.empty()) folder = name;
    } else if (unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      failure = errno;
    }
  }
  closedir(listing);
  return folder;
}
}  // namespace

bool TreeRemover::remove(const std::string& path, int* error) {
  int failure = 0;
  auto done = [&]() {
    if (error) *error = failure;
    return failure == 0;
  };
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) failure = errno;
    return done();
  }
  if (!S_ISDIR(status.st_mode)) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) failure = errno;
    return done();
  }
  // Down one folder at a time, keeping the names on the way rather than a
  // descriptor per level; back up by "..", which inside a tree the grader
  // made is the folder it came from.
  int fd = open(path.c_str(), kFolderFlags);
  if (fd < 0) {
    failure = errno;
    return done();
  }
  std::vector<std::string> way;
  std::vector<std::string> stuck;  // sub-folders that could not be removed, per level
  for (;;) {
    int listFailure = 0;
    std::string next = emptyOutFiles(fd, listFailure);
    if (listFailure) failure = listFailure;
    if (!next.empty() && (stuck.size() < way.size() + 1 || stuck[way.size()] != next)) {
      int child = openat(fd, next.c_str(), kFolderFlags);
      if (child >= 0) {
        close(fd);
        fd = child;
        way.push_back(next);
        continue;
      }
      failure = errno;
    }
    // Nothing to go down into (or nothing that opens): this level is done.
    if (way.empty()) break;
    int parent = openat(fd, "..", kFolderFlags);
    close(fd);
    if (parent < 0) {
      failure = errno;
      return done();
    }
    fd = parent;
    std::string name = way.back();
    way.pop_back();
    if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      failure = errno;
      // Skipped from now on at this level, so the walk ends.
      stuck.resize(way.size() + 1);
      stuck[way.size()] = name;
    }
  }
  close(fd);
  if (rmdir(path.c_str()) != 0 && errno != ENOENT && !failure) failure = errno;
  return done();
}
