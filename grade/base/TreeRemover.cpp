#include "TreeRemover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {
const int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Which folder a descriptor is: the same pair is the same folder, wherever
// it has been moved to.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity& other) const {
    return device == other.device && inode == other.inode;
  }
};

bool identify(int fd, Identity& identity) {
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

// A folder on the walk's way down: which one it is, its name in its
// parent, and its sub-folders still to remove.
struct Level {
  Identity identity;
  std::string name;
  std::vector<std::string> folders;
};

// Lists the folder `fd` once and unlinks every entry that is no folder;
// the sub-folders are added to `folders`. The whole listing is read
// before anything is unlinked, so no entry is skipped on a file system
// whose listing moves under removals.
void emptyOut(int fd, std::vector<std::string>& folders, int& failure) {
  int copy = dup(fd);
  DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!listing) {
    failure = errno;
    if (copy >= 0) close(copy);
    return;
  }
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    bool folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat status;
      folder = fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
    }
    entries.emplace_back(name, folder);
  }
  closedir(listing);
  for (auto& [name, folder] : entries) {
    if (!folder && unlinkat(fd, name.c_str(), 0) == 0) continue;
    if (folder || errno == EISDIR)
      folders.push_back(std::move(name));
    else if (errno != ENOENT)
      failure = errno;
  }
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
  const Identity top{status.st_dev, status.st_ino};
  int fd = open(path.c_str(), kFolderFlags);
  if (fd < 0) {
    failure = errno;
    return done();
  }
  // Down one folder at a time, keeping the names and identities on the way
  // rather than a descriptor per level.
  std::vector<Level> way(1);
  if (!identify(fd, way[0].identity) || !(way[0].identity == top)) {
    failure = ESTALE;
    close(fd);
    return done();
  }
  emptyOut(fd, way[0].folders, failure);
  for (;;) {
    if (!way.back().folders.empty()) {
      Level next;
      next.name = std::move(way.back().folders.back());
      way.back().folders.pop_back();
      int child = openat(fd, next.name.c_str(), kFolderFlags);
      if (child < 0 || !identify(child, next.identity)) {
        // Gone already, or no folder any more (a link or a file now, never
        // followed), or not to be opened: left, and the walk goes on.
        int why = errno;
        if (child >= 0)
          close(child);
        else if ((why == ENOTDIR || why == ELOOP) && unlinkat(fd, next.name.c_str(), 0) == 0)
          why = 0;
        if (why != 0 && why != ENOENT) failure = why;
        continue;
      }
      close(fd);
      fd = child;
      emptyOut(fd, next.folders, failure);
      way.push_back(std::move(next));
      continue;
    }
    if (way.size() == 1) break;
    // Back up by "..", which is the folder the walk came from unless this
    // one was moved meanwhile: then "..", and everything above it, is
    // someone else's, and the walk ends here.
    int parent = openat(fd, "..", kFolderFlags);
    int openFailure = errno;
    close(fd);
    fd = parent;
    Identity identity;
    if (parent < 0 || !identify(parent, identity) || !(identity == way[way.size() - 2].identity)) {
      failure = parent < 0 ? openFailure : ESTALE;
      if (parent >= 0) close(parent);
      return done();
    }
    const std::string name = std::move(way.back().name);
    way.pop_back();
    if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) failure = errno;
  }
  close(fd);
  // The top folder goes by its path only while the path still names it.
  if (lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT && !failure) failure = errno;
  } else if (!(Identity{status.st_dev, status.st_ino} == top)) {
    if (!failure) failure = ESTALE;
  } else if (rmdir(path.c_str()) != 0 && errno != ENOENT && !failure) {
    failure = errno;
  }
  return done();
}
