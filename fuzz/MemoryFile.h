#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The loaders under test take a file name; this hands them the fuzz input as
// a file that lives only in memory, so a run touches no disk and leaves
// nothing behind. One per target, rewritten for every input.
class MemoryFile {
 public:
  MemoryFile() : fd(memfd_create("vexel-fuzz", 0)) {
    if (fd < 0) {
      perror("memfd_create");
      abort();
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  ~MemoryFile() { close(fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the content with exactly these bytes.
  void set(const uint8_t* data, size_t size) {
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
      perror("memory file");
      abort();
    }
  }

  std::string path;

 private:
  int fd;
};
