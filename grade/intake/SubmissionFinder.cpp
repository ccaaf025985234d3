#include "SubmissionFinder.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "ClassRoll.h"
#include "Folder.h"
#include "RunFolders.h"
#include "SiteFlatReader.h"
#include "SiteFolderReader.h"
#include "StudentArchiveReader.h"
#include "StudentFolderReader.h"
#include "TerminalText.h"
#include "TreeRemover.h"

namespace fs = std::filesystem;

namespace {
// The longest file name most volumes take, in bytes.
const size_t kMaxName = 255;

// What the report folder holds besides the result folders.
const char* const kReportNames[] = {
    "index.html",         "grades.csv",           NotGradedList::kFileName,
    ClassRoll::kFileName, "gradebook-filled.csv", "gradebook-original.csv",
    "feedback"};

long long nanoseconds(const timespec& time) { return time.tv_sec * 1000000000LL + time.tv_nsec; }

// `name` cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string shortened(const std::string& name, size_t bytes) {
  if (name.size() <= bytes) return name;
  size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

void appendUtf8(std::string& text, unsigned code) {
  if (code < 0x80) {
    text += char(code);
  } else if (code < 0x800) {
    text += char(0xC0 | (code >> 6));
    text += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += char(0xE0 | (code >> 12));
    text += char(0x80 | ((code >> 6) & 0x3F));
    text += char(0x80 | (code & 0x3F));
  } else {
    text += char(0xF0 | (code >> 18));
    text += char(0x80 | ((code >> 12) & 0x3F));
    text += char(0x80 | ((code >> 6) & 0x3F));
    text += char(0x80 | (code & 0x3F));
  }
}

// The folder a zip or tar tool wraps everything in ("alice/..."): the one
// entry of `disk` when that is a folder and `disk` holds no shader itself.
std::string wrapperOf(const std::string& disk) {
  Folder folder(disk);
  if (!folder.isOpen() || Submission::holdsShader(folder.fd())) return "";
  std::vector<std::string> names;
  for (const std::string& name : folder.names())
    if (!Folder::isClutter(name)) names.push_back(name);
  if (names.size() != 1 || folder.kind(names[0]) != Folder::kFolder) return "";
  return names[0];
}

// One student's work in a folder of its own, given as the folder above
// ("alice-hw3/hw3/shader.frag"): the one sub-folder, when it holds the
// shaders itself or one folder down and nothing beside it is another
// student's (a folder or an archive); else "". Such a folder is one
// submission named after itself, not a class of one named after the
// folder inside.
std::string singleWrapper(const Folder& folder) {
  std::string only;
  for (const std::string& name : folder.names()) {
    if (Folder::isClutter(name)) continue;
    Folder::Kind kind = folder.kind(name);
    if (kind == Folder::kFolder) {
      if (!only.empty()) return "";
      only = name;
    } else if (Archive::isArchiveName(name) || SiteFlatReader::isFlatName(name) ||
               name.find("_assignsubmission_") != std::string::npos) {
      // Another student's archive, or a file of a course site's download.
      return "";
    }
  }
  // A course site's folder is a student's, in a class of one.
  if (only.empty() || only.find("_assignsubmission_") != std::string::npos) return "";
  Folder sub(folder, only);
  if (!sub.isOpen()) return "";
  if (Submission::holdsShader(sub.fd())) return only;
  for (const std::string& name : sub.names()) {
    if (Folder::isClutter(name) || sub.kind(name) != Folder::kFolder) continue;
    Folder below(sub, name);
    if (below.isOpen() && Submission::holdsShader(below.fd())) return only;
  }
  return "";
}

// Copies the file `name` of `from` into `into` as `as`: its bytes when
// `whole` (up to one past the largest shader, the rest left as a hole so
// the size still shows), else an empty file of its name. `time` is its
// modification time. A file that is not there or not a plain file is
// left out; false only when the machine cannot write.
bool copyFile(const Folder& from, const std::string& name, const Folder& into,
              const std::string& as, bool whole, long long& time, std::string& error) {
  int in = openat(from.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status;
  if (in < 0) return true;
  if (fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(in);
    return true;
  }
  time = nanoseconds(status.st_mtim);
  int out =
      openat(into.fd(), as.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    error = strerror(errno);
    close(in);
    return false;
  }
  bool ok = true;
  if (whole) {
    char buffer[1 << 16];
    long long left = Submission::kMaxFileSize + 1;
    while (ok && left > 0) {
      ssize_t n = read(in, buffer, size_t(std::min<long long>(left, sizeof buffer)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      left -= n;
      for (ssize_t done = 0; ok && done < n;) {
        ssize_t w = write(out, buffer + done, size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) done += w;
      }
    }
    if (ok && status.st_size > Submission::kMaxFileSize + 1)
      ok = ftruncate(out, status.st_size) == 0;
  }
  if (!ok) error = strerror(errno);
  close(in);
  if (close(out) != 0 && ok) {
    error = strerror(errno);
    ok = false;
  }
  return ok;
}
}  // namespace

SubmissionFinder::SubmissionFinder(const std::string& reportFolder, const Archive::Limits& limits)
    : reportFolder(reportFolder), limits(limits) {
  struct stat status;
  if (stat(reportFolder.c_str(), &status) == 0) {
    reportDevice = status.st_dev;
    reportInode = status.st_ino;
  }
}

SubmissionFinder::~SubmissionFinder() {
  if (!unpackRoot.empty()) RunFolders::removeTempFolder(unpackRoot);
}

std::string SubmissionFinder::folded(const std::string& name) {
  // The full Unicode case mapping, whatever the user's locale.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
  std::string text;
  for (size_t i = 0; i < name.size();) {
    unsigned char lead = static_cast<unsigned char>(name[i]);
    size_t length = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 0;
    unsigned code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    bool valid = length > 0 && i + length <= name.size();
    for (size_t k = 1; valid && k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(name[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // Bytes that are not UTF-8 stay as they are: they can only match themselves.
    if (!valid) {
      text += name[i++];
      continue;
    }
    if (utf8)
      code = unsigned(towlower_l(wint_t(code), utf8));
    else if (code < 0x80)
      code = unsigned(tolower(int(code)));
    appendUtf8(text, code);
    i += length;
  }
  return text;
}

bool SubmissionFinder::isReportName(const std::string& name) {
  for (const char* reserved : kReportNames)
    if (folded(name) == reserved) return true;
  return false;
}

bool SubmissionFinder::find(const std::vector<std::string>& paths, std::string& error) {
  for (const std::string& given : paths) {
    const size_t first = submissions.size(), firstEntry = notGraded.entries.size();
    std::string source;
    if (!findOne(given, source, error)) return false;
    for (size_t i = firstEntry; i < notGraded.entries.size(); ++i)
      notGraded.entries[i].source = source;
    for (size_t i = first; i < submissions.size(); ++i) {
      submissions[i].source = source;
      submissions[i].fromSource = submissions.size() - first;
    }
    // One student's course-site folder, downloaded again by itself, is
    // that student, as in the class's download.
    std::string name, id;
    if (submissions.size() == first + 1 && submissions[first].siteId.empty() &&
        SiteFolderReader::siteFolder(fs::path(source).filename().string(), name, id)) {
      submissions[first].name = name;
      submissions[first].siteId = id;
      submissions[first].fromCourseSite = true;
    }
  }
  nameResultFolders();
  return true;
}

bool SubmissionFinder::findOne(const std::string& given, std::string& source, std::string& error) {
  std::error_code ec;
  fs::path top = fs::absolute(given, ec);
  if (!ec) top = top.lexically_normal();
  if (top.has_relative_path() && top.filename().empty()) top = top.parent_path();
  struct stat status;
  if (ec || stat(top.c_str(), &status) != 0) {
    error = "\"" + given + "\" cannot be read: " + (ec ? ec.message() : strerror(errno));
    return false;
  }
  // The teacher's own links lead where they say; only what lies inside is
  // walked without following links.
  fs::path real = fs::canonical(top, ec);
  if (ec) {
    error = "\"" + given + "\" cannot be read: " + ec.message();
    return false;
  }
  source = top.string();
  std::string name = top.filename().string();
  if (name.empty()) name = "submission";
  std::string shown = given;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();

  if (S_ISREG(status.st_mode) && Archive::isArchiveName(name)) {
    Folder parent(real.parent_path().string());
    if (!parent.isOpen()) {
      error = "cannot open the folder of \"" + given + "\": " + strerror(parent.error());
      return false;
    }
    if (!addArchive(parent, real.filename().string(), top.string(), shown, 0, true, error))
      return false;
    return true;
  }
  if (!S_ISDIR(status.st_mode)) {
    error = "\"" + given + "\" is neither a folder nor an archive (.zip, .tar, .tar.gz)";
    return false;
  }
  Folder folder(real.string());
  if (!folder.isOpen()) {
    error = "cannot list \"" + given + "\": " + strerror(folder.error());
    return false;
  }
  Report report = reportIn(folder);
  if (report != kNoReport) {
    error = "\"" + given + "\" " +
            (report == kTheReportFolder ? "is the report folder" : "holds a grading report") +
            ", not submissions";
    return false;
  }
  if (Submission::holdsShader(folder.fd())) {
    addFolder(name, real.string(), top.string(), 0);
    return true;
  }
  std::string inner = singleWrapper(folder);
  if (!inner.empty()) {
    addFolder(name, real.string() + "/" + inner, top.string(), 0);
    return true;
  }
  size_t before = notGraded.entries.size();
  int added = listClass(folder, real.string(), top.string(), shown, 0, error);
  if (added < 0) return false;
  if (added > 0) return true;
  // No class after all: one submission with nothing in it, whose
  // message names what the folder holds.
  notGraded.entries.resize(before);
  addFolder(name, real.string(), top.string(), 0);
  return true;
}

SubmissionFinder::Report SubmissionFinder::reportIn(const Folder& folder) const {
  struct stat status;
  if (reportInode != 0 && fstat(folder.fd(), &status) == 0 && status.st_dev == reportDevice &&
      status.st_ino == reportInode)
    return kTheReportFolder;
  // A class report, or one result folder of one.
  if (folder.kind("result.json") != Folder::kMissing ||
      (folder.kind("index.html") != Folder::kMissing &&
       folder.kind("grades.csv") != Folder::kMissing))
    return kHoldsReport;
  return kNoReport;
}

int SubmissionFinder::listClass(const Folder& folder, const std::string& disk,
                                const std::string& origin, const std::string& shown,
                                long long archiveTime, std::string& error,
                                const std::map<std::string, std::string>& ownNames) {
  ClassListing listing{folder, disk, origin, shown, archiveTime, {}, {}};
  for (const std::string& name : folder.names()) {
    if (Folder::isClutter(name)) continue;
    listing.names.push_back(name);
    auto own = ownNames.find(name);
    if (own != ownNames.end()) listing.ownNames[name] = own->second;
  }
  // The course sites' names first: their folders and archives are the
  // students' too, named after the student.
  SiteFolderReader siteFolders;
  SiteFlatReader siteFiles;
  StudentFolderReader folders;
  StudentArchiveReader archives;
  LayoutReader* const readers[] = {&siteFolders, &siteFiles, &folders, &archives};
  int added = 0;
  for (LayoutReader* reader : readers) {
    int found = reader->read(listing, *this, error);
    if (found < 0) return -1;
    added += found;
  }
  for (const std::string& name : listing.names) {
    Folder::Kind kind = folder.kind(name);
    if (kind == Folder::kMissing) continue;  // gone since it was listed
    notGraded.entries.push_back({shown + "/" + name, kind == Folder::kLink
                                                         ? "a symbolic link, not followed"
                                                         : "neither a folder nor an archive"});
  }
  return added;
}

bool SubmissionFinder::addFiles(const ClassListing& listing,
                                const std::vector<std::pair<std::string, std::string>>& files,
                                const std::string& name, std::string& error) {
  assert(!files.empty());
  const std::string first = files[0].first;
  if (files.size() == 1 && Archive::isArchiveName(files[0].second)) {
    if (!addArchive(listing.folder, first, listing.origin + "/" + first,
                    listing.shown + "/" + first, listing.archiveTime, false, error))
      return false;
    submissions.back().name = name;
    return true;
  }
  Submission submission;
  submission.name = name;
  submission.path = listing.origin + "/" + first;
  submission.fromCourseSite = true;
  std::string folder = newUnpackFolder(error);
  if (folder.empty()) {
    machineFailed = true;
    return false;
  }
  Folder into(folder);
  long long newest = listing.archiveTime;
  for (const auto& [from, as] : files) {
    if (as.empty() || as == "." || as == ".." || as.find('/') != std::string::npos) continue;
    long long time = 0;
    if (!copyFile(listing.folder, from, into, as, Archive::isShaderName(as), time, error)) {
      error = "cannot gather \"" + listing.shown + "/" + from + "\": " + error;
      machineFailed = true;
      return false;
    }
    if (!listing.archiveTime) newest = std::max(newest, time);
  }
  // Gathered anew on every run, yet as old as the newest file handed in.
  submission.archiveTime = newest;
  submission.folder = folder;
  submission.locateShaders();
  submissions.push_back(submission);
  return true;
}

void SubmissionFinder::addFolder(const std::string& name, const std::string& disk,
                                 const std::string& origin, long long archiveTime) {
  Submission submission;
  submission.name = name;
  submission.path = origin;
  submission.folder = disk;
  submission.archiveTime = archiveTime;
  submission.locateShaders();
  submissions.push_back(submission);
}

bool SubmissionFinder::addArchive(const Folder& parent, const std::string& name,
                                  const std::string& origin, const std::string& shown,
                                  long long archiveTime, bool topLevel, std::string& error) {
  Submission submission;
  submission.name = Archive::stem(name);
  submission.path = origin;
  int fd = openat(parent.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    submission.status = "bad-archive";
    submission.message = std::string("the archive cannot be opened (") + strerror(errno) + ")";
    if (fd >= 0) close(fd);
    submissions.push_back(submission);
    return true;
  }
  // What is inside changes only with the archive, which the course site or
  // the student wrote: an archive in another archive takes the outer one's.
  submission.archiveTime = archiveTime ? archiveTime : nanoseconds(status.st_mtim);
  // A student's archive the class archive held was copied out of it:
  // unpacked from the copy when graded, like one lying in a class folder.
  auto early = copiedEarly.find(origin);
  if (early != copiedEarly.end()) {
    close(fd);
    submission.packed.file = early->second;
    submission.packed.copy = true;
    submission.packed.shown = shown;
    submissions.push_back(submission);
    return true;
  }
  if (!topLevel) {
    // Left packed until it is graded: found again in the class archive it
    // came from, or opened where it lies.
    close(fd);
    const std::string prefix = classArchive + "/";
    if (!classArchive.empty() && origin.compare(0, prefix.size(), prefix) == 0) {
      submission.packed.file = classArchive;
      submission.packed.member = origin.substr(prefix.size());
    } else {
      submission.packed.file = origin;
    }
    submission.packed.shown = shown;
    submissions.push_back(submission);
    return true;
  }

  std::string folder = newUnpackFolder(error);
  if (folder.empty()) {
    close(fd);
    machineFailed = true;
    return false;
  }
  // Each archive has limits of its own: a class archive's students are
  // not charged for one another, nor for the class archive. The class
  // archive (the one named on the command line) lists the students'
  // archives and one level more, and may be as large as it is itself.
  Archive::Usage own;
  Archive::Limits these = limits;
  these.keepDepth = limits.keepDepth + 1;
  these.keepArchives = true;
  these.stopAtUnsafePath = false;
  these.shortenLongNames = true;
  these.maxBytes = std::max(limits.maxBytes, 4 * (long long)status.st_size);
  Archive archive(these, own);
  archive.unpackStudents = true;
  Archive::Outcome outcome =
      unpacker ? unpacker(archive, fd, folder, "") : archive.unpack(fd, folder);
  close(fd);
  for (const Archive::Student& student : archive.students)
    copiedEarly[origin + "/" + student.path] = student.archive;
  if (outcome == Archive::kFailed) {
    error = "cannot unpack \"" + shown + "\": " + archive.message;
    machineFailed = true;
    return false;
  }
  submission.unpackedInto = folder;
  classArchive = origin;
  int settled = settle(submission, outcome, archive, folder, shown, true, error);
  classArchive.clear();
  if (settled < 0) return false;
  if (settled == 0) submissions.push_back(submission);
  return true;
}

int SubmissionFinder::settle(Submission& submission, Archive::Outcome outcome, const Archive& found,
                             const std::string& folder, const std::string& shown, bool topLevel,
                             std::string& error) {
  const std::string& origin = submission.path;
  std::string message = found.message;
  // What the archive left out is named with the class; a student's archive
  // that is refused says why in its own message instead.
  const size_t before = notGraded.entries.size();
  auto nameSkipped = [&]() {
    for (const Archive::Skipped& skip : found.skipped)
      notGraded.entries.push_back(
          {shown + (skip.path[0] == '/' ? ": " : "/") + skip.path, skip.reason});
  };
  if (outcome == Archive::kUnpacked) {
    std::string wrapper = wrapperOf(folder);
    std::string disk = folder, inside = origin, shownInside = shown;
    if (!wrapper.empty()) {
      disk += "/" + wrapper;
      inside += "/" + wrapper;
      shownInside += "/" + wrapper;
    }
    // A student's archive holding an archive holding the folder of the
    // shaders ("alice.zip: alice/hw3.zip: hw3/") is opened into folders
    // wrapping one another: each is passed like the first.
    for (int level = 0; !topLevel && !wrapper.empty() && level < Archive::kMaxNesting; ++level) {
      std::string more = wrapperOf(disk);
      if (more.empty()) break;
      disk += "/" + more;
      wrapper += "/" + more;
    }
    // On the command line an archive may hold a whole class.
    if (topLevel) {
      Folder root(disk);
      bool holds = root.isOpen() && Submission::holdsShader(root.fd());
      std::string inner = root.isOpen() && !holds ? singleWrapper(root) : "";
      if (!inner.empty()) {
        disk += "/" + inner;
        wrapper += (wrapper.empty() ? "" : "/") + inner;
      } else if (root.isOpen() && !holds) {
        nameSkipped();
        // The class's own names of its students' folders, where the disk
        // holds shorter ones.
        std::map<std::string, std::string> ownNames;
        const std::string prefix = wrapper.empty() ? "" : wrapper + "/";
        for (const auto& [path, name] : found.ownNames)
          if (path.compare(0, prefix.size(), prefix) == 0)
            ownNames[path.substr(prefix.size())] = name;
        const size_t firstNew = submissions.size();
        int added =
            listClass(root, disk, inside, shownInside, submission.archiveTime, error, ownNames);
        if (added < 0) return -1;
        if (added > 0) {
          nameUnread(found, firstNew, origin, shown);
          return 1;
        }
        notGraded.entries.resize(before);
      }
    }
    if (!found.unsafePath.empty()) {
      // Nothing of a student's archive is graded when part of it tried to
      // reach outside: what is left may not be what was meant.
      outcome = Archive::kBad;
      message = "the archive holds paths that lead out of it (\"" + found.unsafePath +
                "\" and the like), as only an archive made to attack does";
    } else {
      nameSkipped();
      submission.folder = disk;
      // What was left out, seen from the submission's folder, so a
      // shader's message can say it was there.
      const std::string prefix = wrapper.empty() ? "" : wrapper + "/";
      for (const Archive::Skipped& skip : found.skipped)
        if (!skip.what.empty() && skip.path.compare(0, prefix.size(), prefix) == 0)
          submission.leftOut.push_back({skip.path.substr(prefix.size()), skip.what});
      submission.locateShaders();
    }
  }
  if (outcome == Archive::kBad) {
    submission.status = "bad-archive";
    submission.message = message;
    // Its unpacked part is of no use: the disk gets it back at once.
    removeUnpacked(folder);
    removeUnpacked(Archive::studentsFolder(folder));
  }
  return 0;
}

void SubmissionFinder::nameUnread(const Archive& found, size_t firstNew, const std::string& origin,
                                  const std::string& shown) {
  if (found.damage.empty()) return;
  damagedArchive = true;
  // The student an entry belongs to: taken out of the class, and named.
  auto takeOut = [&](const std::string& path) {
    const std::string full = origin + "/" + path;
    for (size_t i = firstNew; i < submissions.size(); ++i) {
      const std::string& at = submissions[i].path;
      if (full == at || full.compare(0, at.size() + 1, at + "/") == 0) {
        std::string who = submissions[i].name;
        submissions.erase(submissions.begin() + long(i));
        return who;
      }
    }
    // A course site's flat download gathers a student's files by their
    // common prefix ("garciamaria_30001_770001_"): the student whose first
    // file shares the longest one with it, up to an underscore.
    const std::string folder = full.substr(0, full.rfind('/') + 1);
    size_t best = 0, longest = 0;
    for (size_t i = firstNew; i < submissions.size(); ++i) {
      const std::string& at = submissions[i].path;
      if (!submissions[i].fromCourseSite || at.compare(0, folder.size(), folder) != 0 ||
          at.find('/', folder.size()) != std::string::npos)
        continue;
      size_t common = folder.size();
      while (common < at.size() && common < full.size() && at[common] == full[common]) ++common;
      const size_t underscore = full.rfind('_', common - 1);
      if (underscore != std::string::npos && underscore >= folder.size() && underscore > longest) {
        longest = underscore;
        best = i;
      }
    }
    if (longest > 0) {
      std::string who = submissions[best].name;
      submissions.erase(submissions.begin() + long(best));
      return who;
    }
    // A student's archive cut through was never listed.
    const std::string last = fs::path(path).filename().string();
    return Archive::isArchiveName(last) ? Archive::stem(last) : std::string();
  };
  for (const std::string& path : found.unread) {
    const std::string who = takeOut(path);
    notGraded.entries.push_back(
        {shown + "/" + path, "the archive is damaged here (cut short, or corrupted): " +
                                 (who.empty() ? std::string("this entry") : who + "'s work") +
                                 " could not be read whole, and is not graded"});
  }
  if (!found.cutAfter.empty()) {
    const std::string who = takeOut(found.cutAfter);
    if (!who.empty())
      notGraded.entries.push_back(
          {shown + "/" + found.cutAfter,
           "the archive is damaged just after this (cut short, or corrupted): " + who +
               "'s work may go on beyond it, and is not graded"});
  }
  notGraded.entries.push_back(
      {shown, "the archive is " + found.damage +
                  ": whatever it holds beyond is not graded; download it again"});
}

bool SubmissionFinder::unpack(Submission& submission, std::string& error) {
  const Submission::Packed& packed = submission.packed;
  if (packed.file.empty() || !submission.unpackedInto.empty() || !submission.status.empty())
    return true;
  std::string folder = newUnpackFolder(error);
  if (folder.empty()) {
    machineFailed = true;
    return false;
  }
  submission.unpackedInto = folder;
  int fd = open(packed.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    submission.status = "bad-archive";
    submission.message = std::string("the archive cannot be opened (") + strerror(errno) + ")";
    return true;
  }
  Archive::Usage own;
  Archive archive(limits, own);
  Archive::Outcome outcome = unpacker ? unpacker(archive, fd, folder, packed.member)
                                      : archive.unpack(fd, folder, packed.member);
  close(fd);
  // A copy out of a class archive has served once the unpacker is done
  // with it, whether it ended or was stopped.
  if (packed.copy) unlink(packed.file.c_str());
  if (outcome == Archive::kFailed) {
    error = "cannot unpack \"" + packed.shown + "\": " + archive.message;
    machineFailed = true;
    return false;
  }
  const size_t firstEntry = notGraded.entries.size();
  if (settle(submission, outcome, archive, folder, packed.shown, false, error) < 0) return false;
  for (size_t i = firstEntry; i < notGraded.entries.size(); ++i)
    notGraded.entries[i].source = submission.source;
  return true;
}

void SubmissionFinder::release(Submission& submission) {
  // Only what was unpacked for this grade: a class archive's folder, which
  // other submissions are graded from, stays with the finder.
  if (submission.packed.copy) unlink(submission.packed.file.c_str());
  if (submission.packed.file.empty() || submission.unpackedInto.empty()) return;
  removeUnpacked(submission.unpackedInto);
}

void SubmissionFinder::removeUnpacked(const std::string& folder) {
  if (remover)
    remover(folder);
  else
    TreeRemover::remove(folder);
}

bool SubmissionFinder::unpackAll(std::string& error) {
  for (Submission& submission : submissions)
    if (!unpack(submission, error)) return false;
  return true;
}

std::string SubmissionFinder::newUnpackFolder(std::string& error) {
  // Marked as this run's: what a killed run unpacked is cleared by the
  // next one.
  if (unpackRoot.empty() && !RunFolders::makeTempFolder(unpackRoot, error)) {
    error = "for unpacking archives, " + error;
    return "";
  }
  std::string folder = unpackRoot + "/" + std::to_string(++unpacked);
  if (mkdir(folder.c_str(), 0700) != 0) {
    error = "cannot make " + folder + ": " + strerror(errno);
    return "";
  }
  return folder;
}

void SubmissionFinder::nameResultFolders() {
  std::set<std::string> used;
  for (Submission& submission : submissions) {
    // A name that is not UTF-8 is kept in every report under the same
    // folder name, the class's list, links and JSON files alike.
    std::string base = TerminalText::readable(submission.name);
    // Never a step out of the report folder, nor hidden like its own
    // temporary files.
    if (base.empty() || base == "." || base == "..") base = "submission";
    if (base[0] == '.') base[0] = '_';
    base = shortened(base, kMaxName);
    std::string folder = base;
    for (int n = 2; used.count(folded(folder)) || isReportName(folder); ++n) {
      std::string suffix = "-" + std::to_string(n);
      folder = shortened(base, kMaxName - suffix.size()) + suffix;
    }
    used.insert(folded(folder));
    submission.resultFolder = folder;
  }
}

void SubmissionFinder::printNotGraded(size_t from) const {
  for (size_t i = from; i < notGraded.entries.size(); ++i) {
    const NotGradedList::Entry& entry = notGraded.entries[i];
    fprintf(stderr, "vexel-grade: not graded: %s (%s)\n", TerminalText::visible(entry.path).c_str(),
            entry.reason.c_str());
  }
}
