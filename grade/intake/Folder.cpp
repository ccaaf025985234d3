/*
 * Opens folders so that a symbolic link or a non-folder at the last step makes the open fail, and
 * keeps either the descriptor or the failing errno. Entries are then listed and classified
 * relative to that descriptor, never by a path that could be swapped for a link. Moving hands the
 * descriptor to the new owner and leaves -1 behind, so only one destructor closes it.
 */
#include "Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
// O_NOFOLLOW makes a link at the last part fail the open, O_DIRECTORY makes a file fail it, and
// O_CLOEXEC keeps the descriptor out of child processes.
const int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}

Folder::Folder(const std::string& path) : descriptor(open(path.c_str(), kFlags)) {
  if (descriptor < 0) openError = errno;
}

Folder::Folder(const Folder& parent, const std::string& name)
    : descriptor(openat(parent.descriptor, name.c_str(), kFlags)) {
  if (descriptor < 0) openError = errno;
}

Folder::~Folder() {
  if (descriptor >= 0) close(descriptor);
}

Folder::Folder(Folder&& other) noexcept : descriptor(other.descriptor), openError(other.openError) {
  // With -1 here, the moved-from object's destructor closes nothing.
  other.descriptor = -1;
}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (descriptor >= 0) close(descriptor);
    descriptor = other.descriptor;
    openError = other.openError;
    other.descriptor = -1;
  }
  return *this;
}

std::vector<std::string> Folder::names() const {
  std::vector<std::string> found;
  // The listing gets a descriptor of its own, closed with it. The copy
  // shares the reading position, so the listing starts from the top.
  int copy = descriptor >= 0 ? dup(descriptor) : -1;
  DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!listing) {
    if (copy >= 0) close(copy);
    return found;
  }
  rewinddir(listing);
  while (const dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") found.push_back(name);
  }
  closedir(listing);
  // readdir gives entries in the file system's own order; sorting makes listings repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

Folder::Kind Folder::kind(const std::string& name) const {
  struct stat status;
  // AT_SYMLINK_NOFOLLOW reports a link as itself; any failed stat counts as missing.
  if (fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return kMissing;
  if (S_ISLNK(status.st_mode)) return kLink;
  if (S_ISDIR(status.st_mode)) return kFolder;
  if (S_ISREG(status.st_mode)) return kFile;
  return kOther;
}
