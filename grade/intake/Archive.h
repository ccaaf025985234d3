#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One archive a student or a course site handed in (.zip, .tar, .tar.gz),
// unpacked into a private folder. Nothing in it may reach outside that
// folder: entries with an absolute path or a ".." are not unpacked, nor are
// links of either kind, and unpacking stops at limits on the bytes, the
// entries (folders made included), the depth and the ratio to the
// archive's own size, so a crafted archive costs a status, never a full
// disk. Only what the grader may read is written: shader files (and, for
// a class, the students' archives) at the levels it searches. Any other
// file at those levels becomes an empty file of its name, so messages can
// still name it; deeper entries are read past, never written.
class Archive {
 public:
  struct Limits {
    long long maxBytes = 512LL << 20;  // all files together
    long long maxEntries = 20000;
    // Bytes unpacked per byte of the archive, beyond a first allowance:
    // text compresses about ten to one, a bomb a thousand to one.
    long long maxRatio = 100;
    long long ratioAllowance = 1LL << 20;
    // Path parts written: a student's archive is searched in a wrapping
    // folder and one sub-folder (3), a class archive one level more (4).
    int keepDepth = 3;
    // Deeper paths than this make the archive bad: no tool a student uses
    // makes them, and each level would cost a folder.
    int maxDepth = 32;
    // Whether archives inside are listed (a class archive's students), as
    // empty files of their names, to be unpacked each on its own.
    bool keepArchives = false;
    // Whether the first path leading out of the folder makes the archive
    // bad at once (a student's archive), or is left out and named (a class
    // archive, whose other students are not to blame).
    bool stopAtUnsafePath = true;
    // Whether a name too long for the disk is written shorter (diskName;
    // a class archive's students' folders, named by a course site after
    // the student), or left out and named.
    bool shortenLongNames = false;
  };
  // What one archive has used so far; each archive counts its own.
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
  // Whether `name` is a shader's, by its ending (".vert", ".frag", any case).
  static bool isShaderName(const std::string& name);
  // `name` less that ending ("Alice.tar.gz" -> "Alice").
  static std::string stem(const std::string& name);
  // The name a path part is written under: itself, or for one longer than
  // a disk takes (a course site's "<Full Name>_<id>_assignsubmission_file_"
  // of a long name), its start and end joined by a hash of the whole,
  // unique and within 255 bytes. Its end keeps the site's suffix.
  static std::string diskName(const std::string& name);

  Archive(const Limits& limits, Usage& usage);

  // Unpacks the archive open as `archiveFd` (read from its start; not
  // closed) into the empty folder `folder`; or, given a `member` (a path
  // within it, as `Student::path` gives it), the archive that entry is.
  Outcome unpack(int archiveFd, const std::string& folder, const std::string& member = "");

  std::string message;
  // Entries left out (links, paths leaving the folder, names that cannot
  // be placed on disk): the path within the archive and why, in words.
  struct Skipped {
    std::string path, reason;
    std::string what;  // "a link in the archive": for a shader's own message
  };
  std::vector<Skipped> skipped;
  // The own names of entries written under a shorter one (diskName), by
  // their path on disk within the folder.
  std::map<std::string, std::string> ownNames;

  // A class archive compressed as a whole (.tar.gz) may unpack the
  // students' archives it holds as it reads them, each with
  // `studentLimits` into a folder of its own beside its own: only an empty
  // file of the archive's name is left in the class, and no student's
  // archive is ever on disk whole. Zip and tar archives are read again for
  // each student instead, when it is graded.
  bool unpackStudents = false;
  Limits studentLimits;
  struct Student {
    std::string path;    // within the class archive
    std::string folder;  // what it holds, on disk
    Outcome outcome = kUnpacked;
    std::string message, unsafePath;
    std::vector<Skipped> skipped;
  };
  std::vector<Student> students;
  // The first of them that was a path leaving the folder (absolute or with
  // ".."), which no archiving tool writes of its own accord; else empty.
  std::string unsafePath;

 private:
  Outcome unpackFrom(struct archive* reader, long long size, const std::string& folder);
  Outcome unpackStudent(struct archive* reader, int folderFd,
                        const std::vector<std::string>& parts);
  Outcome unpackMember(struct archive* reader, const std::string& member,
                       const std::string& folder);
  // An entry's bytes, in memory or (past a size) in `file`.
  struct EntryCopy {
    std::string bytes;
    std::string file;
    int fd = -1;
    EntryCopy() = default;
    EntryCopy(const EntryCopy&) = delete;
    EntryCopy& operator=(const EntryCopy&) = delete;
    ~EntryCopy();
  };
  // Copies the current entry, up to `maxBytes` (what is beyond is left
  // unread); `counted`: against this archive's ratio.
  Outcome copyEntry(struct archive* reader, const std::string& path, long long maxBytes,
                    bool counted, EntryCopy& copy);
  Outcome unpackCopy(const EntryCopy& copy, const std::string& folder);
  static void supportFormats(struct archive* reader);
  Outcome writeFile(struct archive* reader, int folderFd, const std::vector<std::string>& parts,
                    bool placeholder);
  // Makes the file of entry `path`, named `name` in `folderFd`; -1 with
  // `failed` set when it cannot be made.
  int createEntry(struct archive* reader, int folderFd, const std::string& name,
                  const std::string& path, Outcome& failed);
  // Reads the current entry's data a buffer at a time into `use`, which
  // returns an outcome to stop at, or nothing to read on.
  Outcome readData(struct archive* reader, const std::string& path,
                   const std::function<std::optional<Outcome>(const char*, size_t)>& use);
  // Reads an entry's data without writing it, counted for the ratio only.
  Outcome drain(struct archive* reader, const std::string& path);
  bool overRatio();
  Outcome overEntries();
  // Names an entry whose name cannot be laid out on disk as left out.
  void unplaceable(const std::string& path, int error);
  bool isKept(const std::string& name) const;

  Limits limits;
  Usage& usage;
  long long archiveSize = 0;
  std::string folderPath;
  long long decompressed = 0;  // bytes read out of this archive, written or not
};
