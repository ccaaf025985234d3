#pragma once

#include <string>
#include <utility>
#include <vector>

// One archive a student or a course site handed in (.zip, .tar, .tar.gz),
// unpacked into a private folder. Nothing in it may reach outside that
// folder: entries with an absolute path or a ".." are not unpacked, nor are
// links of either kind, and unpacking stops at limits on the bytes, the
// entries and the ratio to the archive's own size, so a crafted archive
// costs a status, never a full disk.
class Archive {
 public:
  struct Limits {
    long long maxBytes = 512LL << 20;  // all files together
    long long maxEntries = 20000;
    // Bytes unpacked per byte of the archive, beyond a first allowance:
    // text compresses about ten to one, a bomb a thousand to one.
    long long maxRatio = 100;
    long long ratioAllowance = 1LL << 20;
  };
  // What the archives of one unpacking have used so far. An archive found
  // inside another shares its usage, so nesting gains nothing.
  struct Usage {
    long long bytes = 0;
    long long entries = 0;
  };
  enum Outcome {
    kUnpacked,  // everything safe is in place (see `skipped`)
    kBad,       // the archive is damaged or over a limit: `message` says which
    kFailed,    // the machine could not write: `message` has the reason
  };

  // Whether `name` ends in one of the endings the grader unpacks, in any case.
  static bool isArchiveName(const std::string& name);
  // `name` less that ending ("Alice.tar.gz" -> "Alice").
  static std::string stem(const std::string& name);

  Archive(const Limits& limits, Usage& usage);

  // Unpacks the archive open as `archiveFd` (read from where it is; not
  // closed) into the empty folder `folder`.
  Outcome unpack(int archiveFd, const std::string& folder);

  std::string message;
  // Entries left out (links, paths leaving the folder): the path within
  // the archive and why, in words.
  std::vector<std::pair<std::string, std::string>> skipped;
  // The first of them that was a path leaving the folder (absolute or with
  // ".."), which no archiving tool writes of its own accord; else empty.
  std::string unsafePath;

 private:
  Outcome writeFile(struct archive* reader, int folderFd, const std::vector<std::string>& parts,
                    long long archiveSize);

  Limits limits;
  Usage& usage;
  long long written = 0;  // bytes of this archive, for its ratio
};
