#include "RunFolders.h"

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

namespace {

bool makeMarked(const std::string& parent, const std::string& prefix, std::string& made,
                std::string& error) {
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    error = "cannot make a folder in \"" + parent + "\": " + strerror(errno);
    return false;
  }
  made = name.data();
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
  std::string root = tmp && *tmp ? tmp : "/tmp";
  std::error_code ec;
  fs::path absolute = fs::absolute(root, ec);
  if (!ec) root = absolute.lexically_normal().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

void RunFolders::removeAbandoned(const std::string& parent, const std::string& prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.filename().string().rfind(prefix, 0) != 0) continue;
    std::error_code kind;
    if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
    // Only folders this user made: another user's are not ours to judge.
    struct stat s;
    if (lstat(path.c_str(), &s) != 0 || s.st_uid != geteuid()) continue;
    if (RunLease::abandoned(path.string())) TreeRemover::remove(path.string());
  }
}

bool RunFolders::make(const std::string& outDir, std::string& error) {
  removeAbandoned(outDir, kReportPrefix);
  removeAbandoned(tempRoot(), kTempPrefix);
  if (!makeMarked(outDir, kReportPrefix, inReport, error)) return false;
  if (!makeMarked(tempRoot(), kTempPrefix, inTemp, error)) return false;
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
  folder = inTemp + "/work-" + std::to_string(++serial);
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

void RunFolders::remove() {
  if (!inReport.empty()) removeTempFolder(inReport);
  if (!inTemp.empty()) removeTempFolder(inTemp);
  inReport.clear();
  inTemp.clear();
}

void RunFolders::removeTempFolder(const std::string& folder) {
  RunLease::release(folder);
  TreeRemover::remove(folder);
}
