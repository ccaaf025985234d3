#include "SubmissionFinder.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "Folder.h"
#include "RunFolders.h"
#include "TerminalText.h"

namespace fs = std::filesystem;

namespace {
// The longest file name most volumes take, in bytes.
const size_t kMaxName = 255;

// What the report folder holds besides the result folders.
const char* const kReportNames[] = {"index.html", "grades.csv", NotGradedList::kFileName};

bool isClutter(const std::string& name) { return name[0] == '.' || name == "__MACOSX"; }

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
    if (!isClutter(name)) names.push_back(name);
  if (names.size() != 1 || folder.kind(names[0]) != Folder::kFolder) return "";
  return names[0];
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
      if (!addArchive(parent, real.filename().string(), top.string(), shown, 0, nullptr, true,
                      error))
        return false;
      continue;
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
      continue;
    }
    size_t before = notGraded.entries.size();
    int added = listClass(folder, real.string(), top.string(), shown, 0, nullptr, error);
    if (added < 0) return false;
    if (added > 0) continue;
    // No class after all: one submission with nothing in it, whose
    // message names what the folder holds.
    notGraded.entries.resize(before);
    addFolder(name, real.string(), top.string(), 0);
  }
  nameResultFolders();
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
                                long long archiveTime, Archive::Usage* usage, std::string& error) {
  int added = 0;
  for (const std::string& name : folder.names()) {
    if (isClutter(name)) continue;
    const std::string shownPath = shown + "/" + name;
    switch (folder.kind(name)) {
      case Folder::kMissing:  // gone since it was listed
        break;
      case Folder::kLink:
        notGraded.entries.push_back({shownPath, "a symbolic link, not followed"});
        break;
      case Folder::kFolder: {
        Folder sub(folder, name);
        Report report = sub.isOpen() ? reportIn(sub) : kNoReport;
        if (report == kHoldsReport)
          notGraded.entries.push_back({shownPath, "holds a grading report"});
        if (report != kNoReport) break;
        addFolder(name, disk + "/" + name, origin + "/" + name, archiveTime);
        ++added;
        break;
      }
      case Folder::kFile:
        if (Archive::isArchiveName(name)) {
          if (!addArchive(folder, name, origin + "/" + name, shownPath, archiveTime, usage, false,
                          error))
            return -1;
          ++added;
          break;
        }
        [[fallthrough]];
      case Folder::kOther:
        notGraded.entries.push_back({shownPath, "neither a folder nor an archive"});
        break;
    }
  }
  if (added > 0) listedClass = true;
  return added;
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
                                  long long archiveTime, Archive::Usage* usage, bool topLevel,
                                  std::string& error) {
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
  std::string folder = newUnpackFolder(error);
  if (folder.empty()) {
    close(fd);
    machineFailed = true;
    return false;
  }
  Archive::Usage own;
  if (!usage) usage = &own;
  Archive archive(limits, *usage);
  Archive::Outcome outcome = archive.unpack(fd, folder);
  close(fd);
  if (outcome == Archive::kFailed) {
    error = "cannot unpack \"" + shown + "\": " + archive.message;
    machineFailed = true;
    return false;
  }

  // What the archive left out is named with the class; a student's archive
  // that is refused says why in its own message instead.
  const size_t before = notGraded.entries.size();
  auto nameSkipped = [&]() {
    for (const auto& [path, reason] : archive.skipped)
      notGraded.entries.push_back({shown + (path[0] == '/' ? ": " : "/") + path, reason});
  };
  if (outcome == Archive::kUnpacked) {
    std::string wrapper = wrapperOf(folder);
    std::string disk = folder, inside = origin, shownInside = shown;
    if (!wrapper.empty()) {
      disk += "/" + wrapper;
      inside += "/" + wrapper;
      shownInside += "/" + wrapper;
    }
    // On the command line an archive may hold a whole class.
    if (topLevel) {
      Folder root(disk);
      if (root.isOpen() && !Submission::holdsShader(root.fd())) {
        nameSkipped();
        int added =
            listClass(root, disk, inside, shownInside, submission.archiveTime, usage, error);
        if (added < 0) return false;
        if (added > 0) return true;
        notGraded.entries.resize(before);
      }
    }
    if (!archive.unsafePath.empty()) {
      // Nothing of a student's archive is graded when part of it tried to
      // reach outside: what is left may not be what was meant.
      outcome = Archive::kBad;
      archive.message = "the archive holds paths that lead out of it (\"" + archive.unsafePath +
                        "\" and the like), as only an archive made to attack does";
    } else {
      nameSkipped();
      submission.folder = disk;
      submission.locateShaders();
    }
  }
  if (outcome == Archive::kBad) {
    submission.status = "bad-archive";
    submission.message = archive.message;
    // Its unpacked part is of no use: the disk gets it back at once.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  submissions.push_back(submission);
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
    std::string base = submission.name;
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

void SubmissionFinder::printNotGraded() const {
  for (const NotGradedList::Entry& entry : notGraded.entries)
    fprintf(stderr, "vexel-grade: not graded: %s (%s)\n", TerminalText::visible(entry.path).c_str(),
            entry.reason.c_str());
}

bool SubmissionFinder::writeNotGraded(const std::string& outDir, std::string& error) const {
  return !listedClass || notGraded.write(outDir, error);
}
