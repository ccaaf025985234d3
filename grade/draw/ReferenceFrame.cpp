#include "ReferenceFrame.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
bool writeAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= size_t(written);
  }
  return true;
}
}  // namespace

ReferenceFrame::~ReferenceFrame() { unmap(); }

bool ReferenceFrame::write(const std::string& path, int width, int height,
                           const std::uint8_t* pixels, const std::uint32_t* depth,
                           const std::uint8_t* onFloor, std::string& error) {
  assert(width > 0 && height > 0);
  const size_t count = size_t(width) * size_t(height);
  const std::string temp = path + ".part";
  // Read-only from the start: no worker can change a frame the others read.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0444);
  bool ok = fd >= 0 && writeAll(fd, pixels, count * 4) &&
            writeAll(fd, depth, count * sizeof(std::uint32_t)) && writeAll(fd, onFloor, count);
  int saved = errno;
  if (fd >= 0 && close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    error = "cannot write the reference frame \"" + path + "\": " + strerror(saved);
  }
  return ok;
}

bool ReferenceFrame::map(const std::string& path, int width, int height) {
  unmap();
  const size_t pixelCount = size_t(width) * size_t(height);
  const size_t expected = pixelCount * (4 + sizeof(std::uint32_t) + 1);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  void* mapping = MAP_FAILED;
  // A file of another size is another run's or a damaged one: never read
  // past its end.
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && size_t(status.st_size) == expected)
    // Populated at once: the whole frame is read, and one call costs far
    // less than a fault for each page.
    mapping = mmap(nullptr, expected, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  close(fd);
  if (mapping == MAP_FAILED) return false;
  data = mapping;
  bytes = expected;
  count = pixelCount;
  return true;
}

void ReferenceFrame::unmap() {
  if (data) munmap(data, bytes);
  data = nullptr;
  bytes = count = 0;
}

const std::uint8_t* ReferenceFrame::pixels() const {
  assert(data);
  return static_cast<const std::uint8_t*>(data);
}

const std::uint32_t* ReferenceFrame::depth() const {
  assert(data);
  // Right after the pixels, which are four bytes each: aligned.
  return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(data) + count * 4);
}

const std::uint8_t* ReferenceFrame::onFloor() const {
  assert(data);
  return static_cast<const std::uint8_t*>(data) + count * (4 + sizeof(std::uint32_t));
}
