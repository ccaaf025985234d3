#include "FolderSwap.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

bool replaceFolder(const std::string& staged, const std::string& target, std::string& error,
                   std::string* earlier) {
  auto fail = [&](int failure) {
    error = "cannot put \"" + staged + "\" in place of \"" + target + "\": " + strerror(failure);
    return false;
  };
  if (earlier) earlier->clear();
  // The earlier folder, now at `path`: removed here, or left to the caller.
  auto discard = [&](const std::string& path) {
    std::error_code ec;
    if (earlier)
      *earlier = path;
    else
      fs::remove_all(path, ec);
    return true;
  };
  if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EEXIST &&
      renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
    return discard(staged);
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail(errno);
  // A file system without the exchange: the earlier folder steps aside
  // first, for a moment no folder is there.
  const std::string aside = staged + ".earlier";
  bool moved = rename(target.c_str(), aside.c_str()) == 0;
  if (!moved && errno != ENOENT) return fail(errno);
  if (rename(staged.c_str(), target.c_str()) != 0) {
    int failure = errno;
    rename(aside.c_str(), target.c_str());
    return fail(failure);
  }
  return !moved || discard(aside);
}
