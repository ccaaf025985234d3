/*
 * Joins stat's seconds and nanoseconds into one modification time in nanoseconds, or -1 when stat
 * fails.
 */
#include "FileTime.h"

#include <sys/stat.h>

long long modifiedNanoseconds(const std::string& file) {
  struct stat status;
  if (stat(file.c_str(), &status) != 0) return -1;
  return status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
}
