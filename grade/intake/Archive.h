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
// a class, the students' archives) at the levels it searches, and what an
// archive inside a student's holds (a zip in a zip), opened into a folder
// of its name. Any other file at those levels becomes an empty file of its
// name, so messages can still name it; deeper entries, and entries with no
// name of their own ("."), are read past, counted, never written. A zip
// whose end is damaged (cut short) is read from its start as far as it
// goes.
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

  // A class archive that can only be read from its start (compressed as a
  // whole, as a .tar.gz is, or a zip whose end is damaged) would be read
  // again up to each student's archive: each is copied out as it is read,
  // into `studentsFolder(folder)`, and unpacked later on its own, with its
  // own limits and deadline, like one lying in a class folder. Only an
  // empty file of its name is left in the class. Zip and tar archives are
  // read again for each student instead, when it is graded.
  bool unpackStudents = false;
  struct Student {
    std::string path;     // within the class archive
    std::string archive;  // its copy on disk, whole
  };
  std::vector<Student> students;
  static std::string studentsFolder(const std::string& folder) { return folder + ".students"; }
  // Where the copy of an archive found inside the archive being unpacked
  // into `folder` goes while it is read: `level` 1 for a student's archive
  // taken out of a class archive (when too large to be held in memory),
  // 2 and on for the archives inside a student's, one level down each.
  static std::string copyFile(const std::string& folder, int level) {
    return folder + ".archive" + (level > 1 ? std::to_string(level) : "");
  }
  // Archives inside a student's archive that are opened, each into a
  // folder of its name, within the outer archive's limits.
  static const int kMaxNesting = 3;
  // The first path found leading out of the folder (absolute or with
  // ".."), which no archiving tool writes of its own accord; else empty.
  std::string unsafePath;
  // A class archive found damaged (cut short, or corrupted) after some of
  // it was read is kept up to there: `damage` says so in words ("damaged
  // (cut short, or corrupted) after class/bob.zip"), and
  // `unread` names the entries it could not read whole (no entry of them
  // is used: what was written of them is removed).
  std::string damage;
  std::vector<std::string> unread;
  // Or, when it broke between two entries, the last one read whole.
  std::string cutAfter;

 private:
  Outcome unpackFrom(struct archive* reader, long long size, const std::string& folder,
                     bool damagedZip);
  // Reads the entries of `source` into the folder `topFd`; `under` is
  // that folder's path within the one unpacked into, for names.
  Outcome readEntries(struct archive* source, int topFd, const std::string& under);
  Outcome unpackStudent(struct archive* reader, int folderFd,
                        const std::vector<std::string>& parts);
  // Opens an archive inside a student's into a folder of its name.
  Outcome unpackNested(struct archive* reader, int folderFd, const std::vector<std::string>& parts,
                       const std::string& under);
  // A read error at `path` ("" between entries): the archive is damaged.
  Outcome damaged(const std::string& path);
  Outcome unpackMember(struct archive* reader, const std::string& member, const std::string& folder,
                       long long classSize);
  // An entry's bytes, in memory or (past a size) in `file`.
  struct EntryCopy {
    std::string bytes;
    std::string file;
    int fd = -1;
    bool onDisk = false;  // on disk from the first byte
    bool keep = false;    // on disk from the first byte, and left there
    EntryCopy() = default;
    EntryCopy(const EntryCopy&) = delete;
    EntryCopy& operator=(const EntryCopy&) = delete;
    ~EntryCopy();
  };
  // Copies the current entry whole, counted against this archive's ratio.
  Outcome copyEntry(struct archive* reader, const std::string& path, EntryCopy& copy);
  Outcome unpackCopy(const EntryCopy& copy, const std::string& folder);
  // Opens `copy` for reading; false with `message` and `failed` set.
  bool openCopy(struct archive* reader, const EntryCopy& copy, long long& size, Outcome& failed);
  // `sound`: false for a zip whose end is damaged, read from its start.
  static void supportFormats(struct archive* reader, bool sound);
  Outcome writeFile(struct archive* reader, int folderFd, const std::vector<std::string>& parts,
                    const std::string& under, bool placeholder);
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
  int nesting = 0;             // archives opened inside this one, down to here
  bool streaming = false;      // read from its start only (compressed whole, or damaged)
  std::string lastEntry;       // the last entry read whole, for a damaged archive's message
  bool readingMember = false;  // copying a student's archive out of a class archive
  bool copySound = true;       // whether the copy last opened ends soundly
  // Set where a read failed ("" between entries): the archive is damaged.
  std::optional<std::string> damagedPath;
};
