/*
 * Makes, checks and removes a run's two leased folders. make first sweeps dead runs' folders with
 * the same prefix out of the report folder and the temp root, then makes its own with mkdtemp and
 * a lease mark, and records each one's device and inode. taken() and remove() compare those
 * numbers with what the path holds now, to tell whether another run has renamed the folder away.
 * One counter, serial, numbers both the work and the staging subfolders.
 */
#include "RunFolders.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "RunLease.h"
#include "TreeRemover.h"

namespace fs = std::filesystem;

const char* const RunFolders::kReportPrefix = ".vexel-grade-run-";
const char* const RunFolders::kTempPrefix = "vexel-grade-run-";
const char* const RunFolders::kTombstone = ".gone";

namespace {
std::pair<dev_t, ino_t> identityOf(const std::string& path) {
  struct stat s;
  // lstat gives the link itself at a symlink, not its target; a path that is gone gives {0, 0}.
  if (lstat(path.c_str(), &s) != 0) return {0, 0};
  return {s.st_dev, s.st_ino};
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool makeMarked(const std::string& parent, const std::string& prefix, std::string& made,
                std::string& error) {
  // mkdtemp replaces the six trailing X's with a unique suffix and makes the folder with mode
  // 0700. It writes into the name, so it needs a writable, NUL-terminated copy.
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    error = "cannot make a folder in \"" + parent + "\": " + strerror(errno);
    return false;
  }
  made = name.data();
  // Without its mark the new folder is removed again, and `made` is left empty, so the caller
  // holds no path on failure.
  if (!RunLease::mark(made, error)) {
    std::error_code ec;
    fs::remove_all(made, ec);
    made.clear();
    return false;
  }
  return true;
}
}  // namespace

RunFolders::~RunFolders() { remove(); }

std::string RunFolders::tempRoot() {
  const char* tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. Trailing slashes are trimmed: "/tmp/" becomes "/tmp", while
  // "/" stays as it is.
  std::string root = tmp && *tmp ? tmp : "/tmp";
  std::error_code ec;
  fs::path absolute = fs::absolute(root, ec);
  if (!ec) root = absolute.lexically_normal().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

void RunFolders::removeAbandoned(const std::string& parent, const std::string& prefix) {
  std::error_code ec;
  // The error_code forms stop the loop at the first error rather than throwing; an unreadable
  // parent removes nothing.
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.filename().string().rfind(prefix, 0) != 0) continue;
    std::error_code kind;
    // is_directory follows symlinks, hence the separate is_symlink test: a link is never removed
    // through.
    if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
    // Only folders this user made: another user's are not ours to judge.
    struct stat s;
    if (lstat(path.c_str(), &s) != 0 || s.st_uid != geteuid()) continue;
    // A tombstone is a folder some run took and did not finish removing.
    if (endsWith(path.filename().string(), kTombstone)) {
      TreeRemover::remove(path.string());
      continue;
    }
    if (!RunLease::abandoned(path.string())) continue;
    // Taken in one step, or not at all: of two runs taking it at once, one
    // renames it and the other finds it gone. A plain rename, which every
    // shared file system has: no folder is ever made at a tombstone's name.
    const std::string tombstone = path.string() + kTombstone;
    if (rename(path.c_str(), tombstone.c_str()) == 0) TreeRemover::remove(tombstone);
  }
}

bool RunFolders::make(const std::string& outDir, std::string& error) {
  // The sweep runs before this run makes its folders, so they are never among those swept.
  removeAbandoned(outDir, kReportPrefix);
  removeAbandoned(tempRoot(), kTempPrefix);
  // A failure after the report folder is made leaves inReport set, so the destructor still removes
  // it.
  if (!makeMarked(outDir, kReportPrefix, inReport, error)) return false;
  reportIdentity = identityOf(inReport);
  if (!makeMarked(tempRoot(), kTempPrefix, inTemp, error)) return false;
  tempIdentity = identityOf(inTemp);
  for (const std::string& folder : {sharedPictures(), emptyFolder()}) {
    std::error_code ec;
    if (!fs::create_directory(folder, ec)) {
      error = "cannot make \"" + folder + "\": " + ec.message();
      return false;
    }
  }
  return true;
}

bool RunFolders::makeTempFolder(std::string& folder, std::string& error) {
  return makeMarked(tempRoot(), kTempPrefix, folder, error);
}

bool RunFolders::makeWorkFolder(std::string& folder, std::string& error) const {
  // serial is mutable so that these const methods can count. Work and staging folders share it, so
  // within a run "work-1" and then "new-2" never repeat a number.
  folder = inTemp + "/work-" + std::to_string(++serial);
  // Mode 0700 because the folder holds copies of students' shaders.
  if (mkdir(folder.c_str(), 0700) != 0) {
    error = "cannot make a working folder \"" + folder + "\": " + strerror(errno);
    return false;
  }
  return true;
}

bool RunFolders::makeStagingFolder(const std::string& resultFolder, std::string& folder,
                                   std::string& error) const {
  // A folder of its own per attempt, so a killed worker still writing into
  // an earlier one never meets the next.
  std::string parent = inReport + "/new-" + std::to_string(++serial);
  folder = parent + "/" + resultFolder;
  if (mkdir(parent.c_str(), 0777) != 0 || mkdir(folder.c_str(), 0777) != 0) {
    error = "cannot make \"" + folder + "\": " + strerror(errno);
    return false;
  }
  return true;
}

bool RunFolders::stillOurs(const std::string& path, const std::pair<dev_t, ino_t>& identity) {
  // An empty path counts as ours: a folder never made cannot be taken.
  return path.empty() || identityOf(path) == identity;
}

bool RunFolders::taken(std::string& why) const {
  const std::string folder = !stillOurs(inReport, reportIdentity) ? inReport
                             : !stillOurs(inTemp, tempIdentity)   ? inTemp
                                                                  : "";
  if (folder.empty()) return false;
  char lease[32];
  // %g prints the lease briefly, as "30" or "1.5".
  snprintf(lease, sizeof lease, "%g", RunLease::leaseSeconds());
  why = "another run took this run for dead and removed its folder \"" + folder +
        "\": this run was stopped (suspended, or its machine asleep) for longer than its lease "
        "of " +
        lease + " s. The results it had put in place are kept; run the same command again";
  return true;
}

void RunFolders::remove() {
  // A folder another run has taken is that run's to remove.
  for (auto [folder, identity] :
       {std::make_pair(inReport, reportIdentity), std::make_pair(inTemp, tempIdentity)}) {
    if (folder.empty()) continue;
    // For a taken folder only the lease is released; its tree is left to the run that took it.
    if (stillOurs(folder, identity))
      removeTempFolder(folder);
    else
      RunLease::release(folder);
  }
  // Cleared so that a later call, such as the destructor's after an explicit remove(), does
  // nothing.
  inReport.clear();
  inTemp.clear();
}

void RunFolders::removeTempFolder(const std::string& folder) {
  RunLease::release(folder);
  TreeRemover::remove(folder);
}
