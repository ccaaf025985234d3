#include "Archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "SizeText.h"

namespace {
const char* const kEndings[] = {".tar.gz", ".tgz", ".tar", ".zip"};

std::string joined(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) path += (i ? "/" : "") + parts[i];
  return path;
}

// Errors that say the machine could not write, as opposed to an archive
// whose names cannot be laid out on disk (a file and a folder of one name,
// a name too long).
bool machineError(int error) {
  return error != ENOTDIR && error != EEXIST && error != EISDIR && error != ELOOP &&
         error != ENAMETOOLONG && error != EINVAL && error != EILSEQ;
}

// libarchive turns names into the current locale's encoding; in the "C"
// locale every name beyond ASCII fails. The unpacking thread reads them as
// UTF-8 for as long as it lasts.
class Utf8Names {
 public:
  Utf8Names() : utf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0)), previous(nullptr) {
    if (utf8) previous = uselocale(utf8);
  }
  ~Utf8Names() {
    if (!utf8) return;
    uselocale(previous);
    freelocale(utf8);
  }

 private:
  locale_t utf8;
  locale_t previous;
};

bool writeAll(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t w = write(fd, data + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    done += size_t(w);
  }
  return true;
}

// The parts of an entry's path, without empty or "." ones; false for an
// absolute path or one with "..", which would reach outside the folder.
bool pathParts(const char* name, std::vector<std::string>& parts) {
  bool inside = name[0] != '/';
  for (const char* at = name; *at;) {
    const char* end = strchr(at, '/');
    std::string part = end ? std::string(at, end) : std::string(at);
    if (part == "..") inside = false;
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end ? end + 1 : at + strlen(at);
  }
  return inside;
}

std::string errorOf(struct archive* reader) {
  const char* text = archive_error_string(reader);
  return text ? text : "unknown error";
}

unsigned long long little(const std::string& bytes, size_t at, int count) {
  unsigned long long value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Whether a zip (`readAt` gives its bytes) ends where its own end record
// says. The central directory, which names every entry, is at the end: a
// zip cut short has none, or (its stored zips inside being whole archives
// too) the end record of the last complete one, which would be taken for
// its own. Anything not starting as a plain zip is left to the reader.
bool zipEndIsSound(const std::function<std::string(long long, size_t)>& readAt, long long size) {
  if (readAt(0, 4) != std::string("PK\3\4", 4)) return true;
  const size_t tailSize = size_t(std::min<long long>(size, 22 + 0xFFFF + 20));
  const std::string tail = readAt(size - (long long)tailSize, tailSize);
  if (tail.size() != tailSize) return false;
  for (size_t i = tailSize >= 22 ? tailSize - 22 + 1 : 0; i-- > 0;) {
    if (tail.compare(i, 4, std::string("PK\5\6", 4)) != 0) continue;
    if (i + 22 + little(tail, i + 20, 2) != tailSize) continue;
    const long long end = size - (long long)tailSize + (long long)i;
    // Past 4 GB or 65,535 entries the record that counts is the zip64 one.
    if (i >= 20 && tail.compare(i - 20, 4, std::string("PK\6\7", 4)) == 0) {
      const long long at = (long long)little(tail, i - 20 + 8, 8);
      const std::string record = at >= 0 && at < size ? readAt(at, 56) : "";
      if (record.size() != 56 || record.compare(0, 4, std::string("PK\6\6", 4)) != 0) return false;
      return little(record, 48, 8) + little(record, 40, 8) == (unsigned long long)at;
    }
    return little(tail, i + 16, 4) + little(tail, i + 12, 4) == (unsigned long long)end;
  }
  return false;
}

std::string bytesAt(int fd, long long offset, size_t count) {
  std::string bytes(count, '\0');
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd, &bytes[done], count - done, off_t(offset + (long long)done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bytes.resize(done);
  return bytes;
}

// The name of the one entry of the folder open as `folderFd` when that is
// a folder; else "".
std::string onlyFolder(int folderFd) {
  int copy = dup(folderFd);
  DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!listing) {
    if (copy >= 0) close(copy);
    return "";
  }
  rewinddir(listing);
  std::string only;
  int count = 0;
  while (const dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    ++count;
    only = name;
  }
  closedir(listing);
  struct stat status;
  if (count != 1 || fstatat(folderFd, only.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(status.st_mode))
    return "";
  return only;
}

// Puts `folder/inner` of `parentFd` in the place of `folder`, which holds
// nothing else; false (and nothing moved) when it cannot.
bool liftFolder(int parentFd, const std::string& folder, const std::string& inner) {
  const std::string lifted = folder + ".lifting";
  if (renameat(parentFd, (folder + "/" + inner).c_str(), parentFd, lifted.c_str()) != 0)
    return false;
  if (unlinkat(parentFd, folder.c_str(), AT_REMOVEDIR) != 0 ||
      renameat(parentFd, lifted.c_str(), parentFd, folder.c_str()) != 0) {
    renameat(parentFd, lifted.c_str(), parentFd, (folder + "/" + inner).c_str());
    return false;
  }
  return true;
}

struct Reader {
  struct archive* archive = archive_read_new();
  ~Reader() { archive_read_free(archive); }
};

struct Descriptor {
  int fd;
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};
// The path of `parts` as the disk holds it (Archive::diskName).
std::string diskPath(std::vector<std::string> parts) {
  for (std::string& part : parts) part = Archive::diskName(part);
  return joined(parts, parts.size());
}
}  // namespace

std::string Archive::diskName(const std::string& name) {
  const size_t kMaxName = 255, kEnd = 64;
  if (name.size() <= kMaxName) return name;
  // FNV-1a over the whole name: the same on every run, so a student's
  // folder keeps its name from one run to the next.
  unsigned long long hash = 14695981039346656037ull;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char mark[24];
  snprintf(mark, sizeof mark, "~%016llx~", hash);
  // Cut only between UTF-8 characters.
  auto boundary = [&](size_t at) {
    while (at > 0 && at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80)
      --at;
    return at;
  };
  const size_t endAt = boundary(name.size() - kEnd);
  const std::string end = name.substr(endAt);
  const size_t start = boundary(kMaxName - strlen(mark) - end.size());
  return name.substr(0, start) + mark + end;
}

bool Archive::isArchiveName(const std::string& name) { return stem(name) != name; }

std::string Archive::stem(const std::string& name) {
  for (const char* ending : kEndings) {
    size_t n = strlen(ending);
    if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, ending) == 0)
      return name.substr(0, name.size() - n);
  }
  return name;
}

Archive::Archive(const Limits& limits, Usage& usage) : limits(limits), usage(usage) {}

Archive::Outcome Archive::unpack(int archiveFd, const std::string& folder,
                                 const std::string& member) {
  Utf8Names names;
  struct stat status;
  if (fstat(archiveFd, &status) != 0) {
    message = std::string("cannot read the archive: ") + strerror(errno);
    return kFailed;
  }
  const bool sound = zipEndIsSound(
      [&](long long offset, size_t count) { return bytesAt(archiveFd, offset, count); },
      status.st_size);
  Reader reader;
  supportFormats(reader.archive, sound);
  if (lseek(archiveFd, 0, SEEK_SET) != 0 ||
      archive_read_open_fd(reader.archive, archiveFd, 1 << 16) != ARCHIVE_OK) {
    message = std::string("the archive cannot be read: ") + errorOf(reader.archive);
    return kBad;
  }
  if (!member.empty()) return unpackMember(reader.archive, member, folder, status.st_size);
  return unpackFrom(reader.archive, status.st_size, folder, !sound);
}

void Archive::supportFormats(struct archive* reader, bool sound) {
  // Only the formats and filters named here: libarchive's "all" would also
  // run outside programs for some compressions. A zip whose end is
  // damaged is read from its start, entry by entry, as far as it goes.
  if (sound)
    archive_read_support_format_zip(reader);
  else
    archive_read_support_format_zip_streamable(reader);
  archive_read_support_format_tar(reader);
  archive_read_support_filter_gzip(reader);
}

Archive::Outcome Archive::unpackFrom(struct archive* source, long long size,
                                     const std::string& folder, bool damagedZip) {
  Descriptor top(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (top.fd < 0) {
    message = "cannot open " + folder + ": " + strerror(errno);
    return kFailed;
  }
  archiveSize = size;
  decompressed = 0;
  folderPath = folder;
  nesting = 0;
  damagedPath.reset();
  streaming = damagedZip || archive_filter_code(source, 0) != ARCHIVE_FILTER_NONE;
  Outcome outcome = readEntries(source, top.fd, "");
  if (outcome != kBad || !damagedPath) return outcome;
  // A class archive cut short keeps the students read before the cut:
  // others are not to blame. Nothing of the entry it broke in is used.
  if (!limits.keepArchives || lastEntry.empty()) return kBad;
  if (!damagedPath->empty()) {
    unread.push_back(*damagedPath);
    unlink((folder + "/" + *damagedPath).c_str());
  } else {
    // Broken between two entries: the one before was read whole, yet
    // what belongs with it may have come after.
    cutAfter = lastEntry;
  }
  message.clear();
  return kUnpacked;
}

Archive::Outcome Archive::readEntries(struct archive* source, int topFd, const std::string& under) {
  struct archive_entry* entry = nullptr;
  std::string current;
  for (;;) {
    // The entry before was read whole.
    if (nesting == 0 && !current.empty()) lastEntry = current;
    int read = archive_read_next_header(source, &entry);
    if (read == ARCHIVE_EOF) return kUnpacked;
    if (read != ARCHIVE_OK && read != ARCHIVE_WARN) {
      // Not even a first entry of a plain zip or tar: not an archive of a
      // kind the grader reads. A compressed one, or a zip without its
      // end, was cut short or corrupted.
      if (current.empty() && nesting == 0 && !streaming) {
        message = std::string("the archive cannot be read: ") + errorOf(source);
        return kBad;
      }
      return damaged("");
    }
    if (++usage.entries > limits.maxEntries) return overEntries();
    const char* name = archive_entry_pathname(entry);
    if (!name) name = archive_entry_pathname_utf8(entry);
    current = under + (name ? name : "?");
    if (!name) {
      skipped.push_back({under + "?", "a name that cannot be read, left out", ""});
      if (drain(source, under + "?") != kUnpacked) return kBad;
      continue;
    }
    // The path's parts, without empty or "." ones; an absolute path or a
    // ".." would reach outside the folder.
    std::vector<std::string> parts;
    if (!pathParts(name, parts)) {
      if (unsafePath.empty()) unsafePath = under + name;
      if (limits.stopAtUnsafePath) {
        message = "the archive holds paths that lead out of it (\"" + unsafePath +
                  "\" and the like), as only an archive made to attack does";
        return kBad;
      }
      skipped.push_back({under + name, "a path leading out of the archive, left out", ""});
      if (drain(source, under + name) != kUnpacked) return kBad;
      continue;
    }
    // An entry with no name of its own (".") is written nowhere, yet its
    // data is read past counted like any other's.
    if (parts.empty()) {
      if (drain(source, under + name) != kUnpacked) return kBad;
      continue;
    }
    const std::string path = under + joined(parts, parts.size());
    current = path;
    // Messages name the entry as the archive does; the disk holds a name
    // too long for it shortened.
    for (size_t i = 0; limits.shortenLongNames && i < parts.size(); ++i) {
      std::string disk = diskName(parts[i]);
      if (disk == parts[i]) continue;
      std::string own;
      own.swap(parts[i]);
      parts[i] = disk;
      ownNames[under + joined(parts, i + 1)] = own;
    }
    if (int(parts.size()) > limits.maxDepth) {
      message = "the archive holds a path " + std::to_string(parts.size()) +
                " levels deep, deeper than the " + std::to_string(limits.maxDepth) +
                " the grader unpacks";
      return kBad;
    }
    mode_t type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) || type == AE_IFLNK) {
      skipped.push_back({path, "a link, left out", "a link in the archive"});
      if (drain(source, path) != kUnpacked) return kBad;
      continue;
    }
    if (type != AE_IFDIR && type != AE_IFREG) {
      skipped.push_back({path, "neither a file nor a folder, left out", ""});
      if (drain(source, path) != kUnpacked) return kBad;
      continue;
    }
    // Deeper than the grader looks: read past, never written.
    size_t folders = type == AE_IFDIR ? parts.size() : parts.size() - 1;
    if (int(folders) >= limits.keepDepth) {
      if (drain(source, path) != kUnpacked) return kBad;
      continue;
    }
    // Every folder on the way is made, or opened if it is there, and never
    // followed if it is anything but a folder.
    Descriptor at(dup(topFd));
    int error = 0;
    for (size_t i = 0; i < folders && at.fd >= 0; ++i) {
      if (mkdirat(at.fd, parts[i].c_str(), 0700) == 0) {
        // A folder costs an inode like a file does.
        if (++usage.entries > limits.maxEntries) return overEntries();
      } else if (errno != EEXIST) {
        error = errno;
        close(at.fd);
        at.fd = -1;
        break;
      }
      int next = openat(at.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) error = errno;
      close(at.fd);
      at.fd = next;
    }
    if (at.fd < 0) {
      message = "cannot unpack " + path + ": " + strerror(error);
      if (machineError(error)) return kFailed;
      unplaceable(path, error);
      if (drain(source, path) != kUnpacked) return kBad;
      continue;
    }
    Outcome outcome = kUnpacked;
    if (type != AE_IFREG) {
      continue;
    } else if (limits.keepArchives && isArchiveName(parts.back())) {
      // A class's students: listed here, each found in the class archive
      // later (unpackMember), or copied out now when the class archive can
      // only be read from its start.
      outcome = unpackStudents && streaming && nesting == 0
                    ? unpackStudent(source, at.fd, parts)
                    : writeFile(source, at.fd, parts, under, true);
    } else if (isArchiveName(parts.back()) && nesting < kMaxNesting) {
      // Students hand in a zip holding their zip, too.
      outcome = unpackNested(source, at.fd, parts, under);
    } else {
      outcome = writeFile(source, at.fd, parts, under, !isKept(parts.back()));
    }
    if (outcome != kUnpacked) return outcome;
  }
}

Archive::Outcome Archive::damaged(const std::string& path) {
  damagedPath = path;
  // libarchive's own words ("ZIP decompression failed (-5)") tell a
  // teacher nothing: what happened, and where, does.
  std::string where = !path.empty()        ? " at " + path
                      : !lastEntry.empty() ? " after " + lastEntry
                                           : "";
  damage = "damaged (cut short, or corrupted)" + where;
  message = std::string(readingMember ? "the class archive that holds it" : "the archive") +
            " cannot be read: it is " + damage;
  return kBad;
}

int Archive::createEntry(struct archive* reader, int folderFd, const std::string& name,
                         const std::string& path, Outcome& failed) {
  int fd =
      openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  int error = errno;
  message = "cannot unpack " + path + ": " + strerror(error);
  // A full disk is the machine's failure; a name this disk cannot take is
  // the entry's, which is left out and named.
  if (machineError(error)) {
    failed = kFailed;
  } else {
    unplaceable(path, error);
    failed = drain(reader, path);
  }
  return -1;
}

Archive::Outcome Archive::copyEntry(struct archive* source, const std::string& path,
                                    EntryCopy& copy) {
  // Held in memory, where an archive a student hands in fits: the disk
  // then never holds more than the shaders it unpacks to. A larger one
  // goes on to a file beside the folder. Zip archives keep their file
  // kinds (links) in their central directory, so what is copied is read
  // back with seeking, not as a stream. However large, it is counted for
  // the ratio of the archive it comes out of, which bounds it.
  const size_t kInMemory = 16 << 20;  // well within the least --memory allowed
  auto toFile = [&]() {
    copy.fd = open(copy.file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copy.fd < 0 || !writeAll(copy.fd, copy.bytes.data(), copy.bytes.size())) {
      message = "cannot write " + copy.file + ": " + strerror(errno);
      return false;
    }
    copy.bytes.clear();
    copy.bytes.shrink_to_fit();
    return true;
  };
  if ((copy.keep || copy.onDisk) && !toFile()) return kFailed;
  // Runs of zeros (what a sparse file or a padded image holds) are left
  // as holes: the copy costs the disk only what is in it.
  long long size = 0;
  bool holes = false;
  Outcome outcome =
      readData(source, path, [&](const char* data, size_t n) -> std::optional<Outcome> {
        decompressed += (long long)n;
        if (overRatio()) return kBad;
        size += (long long)n;
        if (copy.fd < 0 && copy.bytes.size() + n <= kInMemory) {
          copy.bytes.append(data, n);
          return std::nullopt;
        }
        if (copy.fd < 0 && !toFile()) return kFailed;
        if (data[0] == 0 && memcmp(data, data + 1, n - 1) == 0 &&
            lseek(copy.fd, off_t(n), SEEK_CUR) >= 0) {
          holes = true;
          return std::nullopt;
        }
        if (writeAll(copy.fd, data, n)) return std::nullopt;
        message = "cannot write " + copy.file + ": " + strerror(errno);
        return kFailed;
      });
  if (outcome == kUnpacked && holes && ftruncate(copy.fd, off_t(size)) != 0) {
    message = "cannot write " + copy.file + ": " + strerror(errno);
    return kFailed;
  }
  return outcome;
}

Archive::EntryCopy::~EntryCopy() {
  if (fd < 0) return;
  close(fd);
  if (!keep) unlink(file.c_str());
}

bool Archive::openCopy(struct archive* reader, const EntryCopy& copy, long long& size,
                       Outcome& failed) {
  int opened = ARCHIVE_FATAL;
  bool sound = true;
  if (copy.fd >= 0) {
    struct stat status;
    if (fstat(copy.fd, &status) != 0) {
      message = "cannot read " + copy.file + ": " + strerror(errno);
      failed = kFailed;
      return false;
    }
    size = status.st_size;
    sound = zipEndIsSound(
        [&](long long offset, size_t count) { return bytesAt(copy.fd, offset, count); }, size);
    supportFormats(reader, sound);
    if (lseek(copy.fd, 0, SEEK_SET) == 0) opened = archive_read_open_fd(reader, copy.fd, 1 << 16);
  } else {
    size = (long long)copy.bytes.size();
    sound = zipEndIsSound(
        [&](long long offset, size_t count) {
          return offset < 0 || offset > size ? std::string()
                                             : copy.bytes.substr(size_t(offset), count);
        },
        size);
    supportFormats(reader, sound);
    opened = archive_read_open_memory(reader, copy.bytes.data(), copy.bytes.size());
  }
  if (opened != ARCHIVE_OK) {
    message = std::string("the archive cannot be read: ") + errorOf(reader);
    failed = kBad;
    return false;
  }
  copySound = sound;
  return true;
}

Archive::Outcome Archive::unpackCopy(const EntryCopy& copy, const std::string& folder) {
  Reader reader;
  long long size = 0;
  Outcome failed = kBad;
  if (!openCopy(reader.archive, copy, size, failed)) return failed;
  return unpackFrom(reader.archive, size, folder, !copySound);
}

Archive::Outcome Archive::unpackMember(struct archive* source, const std::string& member,
                                       const std::string& folder, long long classSize) {
  // The student's archive comes out of the class archive counted against
  // that one's ratio, whatever its own size: it behaves as it would lying
  // in a class folder, and a bomb among the class's entries is stopped.
  archiveSize = classSize;
  decompressed = 0;
  readingMember = true;
  struct archive_entry* entry = nullptr;
  for (;;) {
    int read = archive_read_next_header(source, &entry);
    if (read == ARCHIVE_EOF) break;
    if (read != ARCHIVE_OK && read != ARCHIVE_WARN) return damaged("");
    const char* name = archive_entry_pathname(entry);
    if (!name) name = archive_entry_pathname_utf8(entry);
    std::vector<std::string> parts;
    if (name && archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry) &&
        pathParts(name, parts) && diskPath(parts) == member) {
      // The archive that holds it was read through once already, within
      // its limits; the student's archive now gets its own.
      EntryCopy copy;
      copy.file = copyFile(folder, 1);
      Outcome outcome = copyEntry(source, member, copy);
      readingMember = false;
      if (outcome != kUnpacked) return outcome;
      return unpackCopy(copy, folder);
    }
    // Past the entries before it: a seek in a zip or a tar, which is why
    // only those are read this way.
    if (archive_read_data_skip(source) != ARCHIVE_OK) return damaged(name ? name : "?");
  }
  // Changed since it was listed, under the teacher's hands.
  message = "the archive that held it no longer holds " + member;
  return kBad;
}

Archive::Outcome Archive::unpackStudent(struct archive* source, int folderFd,
                                        const std::vector<std::string>& parts) {
  const std::string path = joined(parts, parts.size());
  // Its name stays in the listing, as an empty file; the archive itself is
  // copied whole beside the class, to be unpacked on its own.
  Outcome failed = kUnpacked;
  Descriptor file(createEntry(source, folderFd, parts.back(), path, failed));
  if (file.fd < 0) return failed;
  const std::string copies = studentsFolder(folderPath);
  if (mkdir(copies.c_str(), 0700) != 0 && errno != EEXIST) {
    message = "cannot make " + copies + ": " + strerror(errno);
    return kFailed;
  }
  EntryCopy copy;
  copy.keep = true;
  copy.file = copies + "/" + std::to_string(students.size() + 1) + ".archive";
  Outcome copied = copyEntry(source, path, copy);
  if (copied != kUnpacked) {
    unlink(copy.file.c_str());
    return copied;
  }
  students.push_back({path, copy.file});
  return kUnpacked;
}

Archive::Outcome Archive::unpackNested(struct archive* source, int folderFd,
                                       const std::vector<std::string>& parts,
                                       const std::string& under) {
  const std::string path = under + joined(parts, parts.size());
  // Opened into a folder of its name beside it ("hw3.zip" -> "hw3/"), so a
  // copy kept for the record never overwrites the shaders beside it.
  const std::string name = stem(parts.back());
  if (mkdirat(folderFd, name.c_str(), 0700) == 0) {
    if (++usage.entries > limits.maxEntries) return overEntries();
  }
  Descriptor into(openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (into.fd < 0) {
    int error = errno;
    message = "cannot unpack " + path + ": " + strerror(error);
    if (machineError(error)) return kFailed;
    unplaceable(path, error);
    return drain(source, path);
  }
  // Within the outer archive's limits: its bytes and entries are counted
  // with the outer one's, and what it unpacks to against the outer
  // archive's size.
  // On disk from the first byte: the student's own copy may already hold
  // the memory a copy may take.
  EntryCopy copy;
  copy.file = copyFile(folderPath, nesting + 2);
  copy.onDisk = true;
  Outcome outcome = copyEntry(source, path, copy);
  if (outcome != kUnpacked) return outcome;
  Reader reader;
  long long size = 0;
  Outcome failed = kBad;
  const bool wasStreaming = streaming;
  const long long entriesBefore = usage.entries;
  if (!openCopy(reader.archive, copy, size, failed)) {
    if (failed == kFailed) return kFailed;
    outcome = damaged(path);
  } else {
    ++nesting;
    streaming = !copySound || archive_filter_code(reader.archive, 0) != ARCHIVE_FILTER_NONE;
    const std::string prefix = joined(parts, parts.size() - 1);
    const std::string placed = under + prefix + (prefix.empty() ? "" : "/") + name + "/";
    const size_t skippedBefore = skipped.size();
    outcome = readEntries(reader.archive, into.fd, placed);
    --nesting;
    streaming = wasStreaming;
    if (outcome == kUnpacked) {
      // An archive of one folder ("hw3.zip" of "hw3/") is that folder:
      // "hw3/", not "hw3/hw3/", which the grader would not search.
      const std::string inner = onlyFolder(into.fd);
      if (!inner.empty() && liftFolder(folderFd, name, inner)) {
        for (size_t i = skippedBefore; i < skipped.size(); ++i)
          if (skipped[i].path.compare(0, placed.size() + inner.size() + 1, placed + inner + "/") ==
              0)
            skipped[i].path.erase(placed.size(), inner.size() + 1);
      }
    }
  }
  if (outcome == kBad && damagedPath && usage.entries == entriesBefore) {
    // Not an archive after all, or not one the grader reads: nothing of
    // it was written, and it is named like any file left out.
    skipped.push_back({path, "an archive that cannot be read, left out", ""});
    damagedPath.reset();
    message.clear();
    return kUnpacked;
  }
  if (outcome == kBad && damagedPath) {
    // What a damaged archive inside held may be cut anywhere: none of
    // the student's work is taken from it, nor from beside it.
    message =
        "the archive cannot be read: " + path + " inside it is damaged (cut short, or corrupted)";
    damagedPath.reset();
  }
  return outcome;
}

Archive::Outcome Archive::overEntries() {
  message = "the archive holds more than " + std::to_string(limits.maxEntries) +
            " entries, the most the grader unpacks";
  return kBad;
}

void Archive::unplaceable(const std::string& path, int error) {
  skipped.push_back(
      {path,
       std::string("a name that cannot be placed on disk (") + strerror(error) + "), left out",
       "a name that cannot be placed on disk"});
  message.clear();
}

bool Archive::isKept(const std::string& name) const { return isShaderName(name); }

bool Archive::isShaderName(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
  auto endsWith = [&](const char* ending) {
    size_t n = strlen(ending);
    return lower.size() >= n && lower.compare(lower.size() - n, n, ending) == 0;
  };
  return endsWith(".vert") || endsWith(".frag");
}

bool Archive::overRatio() {
  if (decompressed <= limits.maxRatio * archiveSize + limits.ratioAllowance) return false;
  message = std::string(readingMember ? "taken out of the class archive, it comes to"
                                      : "the archive unpacks to") +
            " more than " + std::to_string(limits.maxRatio) + " times " +
            (readingMember ? "that archive's" : "its own") + " size of " + sizeText(archiveSize) +
            ", as only an archive made to fill a disk does";
  return true;
}

Archive::Outcome Archive::drain(struct archive* reader, const std::string& path) {
  // In a zip or a plain tar an entry's stored bytes are passed by with a
  // seek, never decompressed. Under a filter (.tar.gz) passing them
  // decompresses them all the same, so they are read here, counted for
  // the ratio, rather than skipped by the next header with no limit.
  if (!streaming) {
    if (archive_read_data_skip(reader) == ARCHIVE_OK) return kUnpacked;
    return damaged(path);
  }
  return readData(reader, path, [&](const char*, size_t n) -> std::optional<Outcome> {
    decompressed += (long long)n;
    if (overRatio()) return kBad;
    return std::nullopt;
  });
}

Archive::Outcome Archive::readData(
    struct archive* reader, const std::string& path,
    const std::function<std::optional<Outcome>(const char*, size_t)>& use) {
  char buffer[1 << 16];
  for (;;) {
    la_ssize_t n = archive_read_data(reader, buffer, sizeof buffer);
    if (n == 0) return kUnpacked;
    if (n < 0) return damaged(path);
    if (std::optional<Outcome> stop = use(buffer, size_t(n))) return *stop;
  }
}

Archive::Outcome Archive::writeFile(struct archive* reader, int folderFd,
                                    const std::vector<std::string>& parts, const std::string& under,
                                    bool placeholder) {
  const std::string path = under + joined(parts, parts.size());
  Outcome failed = kUnpacked;
  Descriptor file(createEntry(reader, folderFd, parts.back(), path, failed));
  if (file.fd < 0) return failed;
  // Only its name is of use to the grader.
  if (placeholder) return drain(reader, path);
  return readData(reader, path, [&](const char* data, size_t n) -> std::optional<Outcome> {
    // Counted before the bytes reach the disk: what a limit stops is
    // never written.
    usage.bytes += (long long)n;
    decompressed += (long long)n;
    if (usage.bytes > limits.maxBytes) {
      message = "the archive unpacks to more than " + sizeText(limits.maxBytes) +
                ", the most the grader unpacks";
      return kBad;
    }
    if (overRatio()) return kBad;
    if (writeAll(file.fd, data, n)) return std::nullopt;
    message = "cannot unpack " + path + ": " + strerror(errno);
    return kFailed;
  });
}
