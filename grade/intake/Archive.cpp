#include "Archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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
}  // namespace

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
  Reader reader;
  supportFormats(reader.archive);
  if (lseek(archiveFd, 0, SEEK_SET) != 0 ||
      archive_read_open_fd(reader.archive, archiveFd, 1 << 16) != ARCHIVE_OK) {
    message = std::string("the archive cannot be read: ") + errorOf(reader.archive);
    return kBad;
  }
  if (!member.empty()) return unpackMember(reader.archive, member, folder);
  return unpackFrom(reader.archive, status.st_size, folder);
}

void Archive::supportFormats(struct archive* reader) {
  // Only the formats and filters named here: libarchive's "all" would also
  // run outside programs for some compressions.
  archive_read_support_format_zip(reader);
  archive_read_support_format_tar(reader);
  archive_read_support_filter_gzip(reader);
}

Archive::Outcome Archive::unpackFrom(struct archive* source, long long size,
                                     const std::string& folder) {
  Descriptor top(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (top.fd < 0) {
    message = "cannot open " + folder + ": " + strerror(errno);
    return kFailed;
  }

  archiveSize = size;
  decompressed = 0;
  folderPath = folder;
  struct archive_entry* entry = nullptr;
  for (;;) {
    int read = archive_read_next_header(source, &entry);
    if (read == ARCHIVE_EOF) return kUnpacked;
    if (read != ARCHIVE_OK && read != ARCHIVE_WARN) {
      message = std::string("the archive cannot be read: ") + errorOf(source);
      return kBad;
    }
    if (++usage.entries > limits.maxEntries) return overEntries();
    const char* name = archive_entry_pathname(entry);
    if (!name) name = archive_entry_pathname_utf8(entry);
    if (!name) {
      skipped.push_back({"?", "a name that cannot be read, left out", ""});
      if (drain(source, "?") != kUnpacked) return kBad;
      continue;
    }
    // The path's parts, without empty or "." ones; an absolute path or a
    // ".." would reach outside the folder.
    std::vector<std::string> parts;
    if (!pathParts(name, parts)) {
      if (unsafePath.empty()) unsafePath = name;
      if (limits.stopAtUnsafePath) {
        message = "the archive holds paths that lead out of it (\"" + unsafePath +
                  "\" and the like), as only an archive made to attack does";
        return kBad;
      }
      skipped.push_back({name, "a path leading out of the archive, left out", ""});
      if (drain(source, name) != kUnpacked) return kBad;
      continue;
    }
    if (parts.empty()) continue;
    const std::string path = joined(parts, parts.size());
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
    Descriptor at(dup(top.fd));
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
    if (type == AE_IFREG && limits.keepArchives && isArchiveName(parts.back())) {
      // A class archive that can only be read from its start (compressed
      // whole) would be read again up to each student's: its students are
      // unpacked as it is read. Any other is listed here, and each student
      // found in it later (unpackMember).
      Outcome outcome = unpackStudents && archive_filter_code(source, 0) != ARCHIVE_FILTER_NONE
                            ? unpackStudent(source, at.fd, parts)
                            : writeFile(source, at.fd, parts, true);
      if (outcome != kUnpacked) return outcome;
    } else if (type == AE_IFREG) {
      Outcome outcome = writeFile(source, at.fd, parts, !isKept(parts.back()));
      if (outcome != kUnpacked) return outcome;
    }
  }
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
                                    long long maxBytes, bool counted, EntryCopy& copy) {
  // Held in memory, where an archive a student hands in fits: the disk
  // then never holds more than the shaders it unpacks to. A larger one
  // goes on to a file beside the folder. Zip archives keep their file
  // kinds (links) in their central directory, so what is copied is read
  // back with seeking, not as a stream.
  const size_t kInMemory = 16 << 20;  // well within the least --memory allowed
  long long copied = 0;
  return readData(source, path, [&](const char* data, size_t n) -> std::optional<Outcome> {
    if (counted) {
      decompressed += (long long)n;
      if (overRatio()) return kBad;
    }
    copied += (long long)n;
    if (copied > maxBytes) return kUnpacked;  // refused when unpacked, by its own limits
    if (copy.fd < 0 && copy.bytes.size() + n <= kInMemory) {
      copy.bytes.append(data, n);
      return std::nullopt;
    }
    if (copy.fd < 0) {
      copy.fd = open(copy.file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (copy.fd < 0 || !writeAll(copy.fd, copy.bytes.data(), copy.bytes.size())) {
        message = "cannot write " + copy.file + ": " + strerror(errno);
        return kFailed;
      }
      copy.bytes.clear();
      copy.bytes.shrink_to_fit();
    }
    if (writeAll(copy.fd, data, n)) return std::nullopt;
    message = "cannot write " + copy.file + ": " + strerror(errno);
    return kFailed;
  });
}

Archive::EntryCopy::~EntryCopy() {
  if (fd < 0) return;
  close(fd);
  unlink(file.c_str());
}

Archive::Outcome Archive::unpackCopy(const EntryCopy& copy, const std::string& folder) {
  Reader reader;
  supportFormats(reader.archive);
  long long size = 0;
  int opened = ARCHIVE_FATAL;
  if (copy.fd >= 0) {
    struct stat status;
    if (fstat(copy.fd, &status) != 0) {
      message = "cannot read " + copy.file + ": " + strerror(errno);
      return kFailed;
    }
    size = status.st_size;
    if (lseek(copy.fd, 0, SEEK_SET) == 0)
      opened = archive_read_open_fd(reader.archive, copy.fd, 1 << 16);
  } else {
    size = (long long)copy.bytes.size();
    opened = archive_read_open_memory(reader.archive, copy.bytes.data(), copy.bytes.size());
  }
  if (opened != ARCHIVE_OK) {
    message = std::string("the archive cannot be read: ") + errorOf(reader.archive);
    return kBad;
  }
  return unpackFrom(reader.archive, size, folder);
}

Archive::Outcome Archive::unpackMember(struct archive* source, const std::string& member,
                                       const std::string& folder) {
  struct archive_entry* entry = nullptr;
  for (;;) {
    int read = archive_read_next_header(source, &entry);
    if (read == ARCHIVE_EOF) break;
    if (read != ARCHIVE_OK && read != ARCHIVE_WARN) {
      message = std::string("the archive cannot be read: ") + errorOf(source);
      return kBad;
    }
    const char* name = archive_entry_pathname(entry);
    if (!name) name = archive_entry_pathname_utf8(entry);
    std::vector<std::string> parts;
    if (name && archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry) &&
        pathParts(name, parts) && joined(parts, parts.size()) == member) {
      // The archive that holds it was read through once already, within
      // its limits; the student's archive now gets its own.
      EntryCopy copy;
      copy.file = folder + ".archive";
      Outcome outcome = copyEntry(source, member, limits.maxBytes, false, copy);
      if (outcome != kUnpacked) return outcome;
      return unpackCopy(copy, folder);
    }
    // Past the entries before it: a seek in a zip or a tar, which is why
    // only those are read this way.
    if (archive_read_data_skip(source) != ARCHIVE_OK) {
      message = std::string("the archive cannot be read: ") + errorOf(source);
      return kBad;
    }
  }
  // Changed since it was listed, under the teacher's hands.
  message = "the archive that held it no longer holds " + member;
  return kBad;
}

Archive::Outcome Archive::unpackStudent(struct archive* source, int folderFd,
                                        const std::vector<std::string>& parts) {
  const std::string path = joined(parts, parts.size());
  // Its name stays in the listing, as an empty file; what it holds goes
  // into a folder of its own.
  Outcome failed = kUnpacked;
  Descriptor file(createEntry(source, folderFd, parts.back(), path, failed));
  if (file.fd < 0) return failed;
  Student student;
  student.path = path;
  student.folder = folderPath + "-" + std::to_string(students.size() + 1);
  if (mkdir(student.folder.c_str(), 0700) != 0) {
    message = "cannot make " + student.folder + ": " + strerror(errno);
    return kFailed;
  }
  // Copied out alone, unpacked and let go before the next student's.
  Usage own;
  Archive inner(studentLimits, own);
  {
    EntryCopy copy;
    copy.file = student.folder + ".archive";
    Outcome copied = copyEntry(source, path, studentLimits.maxBytes, true, copy);
    if (copied != kUnpacked) return copied;
    student.outcome = inner.unpackCopy(copy, student.folder);
  }
  if (student.outcome == kFailed) {
    message = inner.message;
    return kFailed;
  }
  student.message = inner.message;
  student.unsafePath = inner.unsafePath;
  student.skipped = inner.skipped;
  students.push_back(student);
  // What was not copied (an archive over its limits) is read past here,
  // counted for the ratio.
  return drain(source, path);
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
  message = "the archive unpacks to more than " + std::to_string(limits.maxRatio) +
            " times its own size of " + sizeText(archiveSize) +
            ", as only an archive made to fill a disk does";
  return true;
}

Archive::Outcome Archive::drain(struct archive* reader, const std::string& path) {
  // In a zip or a plain tar an entry's stored bytes are passed by with a
  // seek, never decompressed. Under a filter (.tar.gz) passing them
  // decompresses them all the same, so they are read here, counted for
  // the ratio, rather than skipped by the next header with no limit.
  if (archive_filter_code(reader, 0) == ARCHIVE_FILTER_NONE) {
    if (archive_read_data_skip(reader) == ARCHIVE_OK) return kUnpacked;
    message = "the archive cannot be read at " + path + ": " + errorOf(reader);
    return kBad;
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
    if (n < 0) {
      message = "the archive cannot be read at " + path + ": " + errorOf(reader);
      return kBad;
    }
    if (std::optional<Outcome> stop = use(buffer, size_t(n))) return *stop;
  }
}

Archive::Outcome Archive::writeFile(struct archive* reader, int folderFd,
                                    const std::vector<std::string>& parts, bool placeholder) {
  const std::string path = joined(parts, parts.size());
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
