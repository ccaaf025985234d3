#include "AtomicFile.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

mode_t currentUmask() {
  // Read, not set and put back: setting it would race with other threads
  // of the grader creating files.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::string& content, std::string& error) {
  std::filesystem::path target(path);
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "Cannot write \"" + path + "\": " + strerror(errno);
    return false;
  }
  const char* data = content.data();
  size_t left = content.size();
  int failure = 0;
  while (left > 0 && failure == 0) {
    ssize_t written = write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failure = written < 0 ? errno : EIO;
    } else {
      data += written;
      left -= written;
    }
  }
  // mkstemp makes the file private; a report is meant to be read by others.
  if (failure == 0 && fchmod(fd, 0666 & ~currentUmask()) != 0) failure = errno;
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && rename(temp.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) {
    unlink(temp.c_str());
    error = "Cannot write \"" + path + "\": " + strerror(failure);
    return false;
  }
  return true;
}
