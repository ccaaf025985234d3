#include "RunFolders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "TreeRemover.h"

namespace fs = std::filesystem;

const char* const RunFolders::kReportPrefix = ".vexel-grade-run-";
const char* const RunFolders::kTempPrefix = "vexel-grade-run-";

namespace {
const char* const kMarker = "owner";

std::string tempRoot() {
  const char* tmp = getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// When the process `pid` started, in clock ticks since boot (field 22 of
// /proc/PID/stat), or "" when there is no such process. With the pid it
// names one process: a pid used again later has another start time.
std::string startTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return "";
  // The command name, field 2, is in parentheses and may hold spaces.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int n = 3; n <= 22 && fields >> field; ++n)
    if (n == 22) return field;
  return "";
}

std::string ownerLine() { return std::to_string(getpid()) + " " + startTime(getpid()) + "\n"; }

// Whether the marker in `folder` names a process that is gone. A folder
// with no marker, or one that cannot be read, is not known to be dead.
bool ownerIsGone(const fs::path& folder) {
  std::ifstream in(folder / kMarker);
  long long pid = 0;
  std::string started;
  if (!(in >> pid >> started) || pid <= 0) return false;
  std::string now = startTime(pid_t(pid));
  if (now.empty()) return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
  return now != started;
}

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
  std::ofstream marker(made + "/" + kMarker);
  marker << ownerLine();
  marker.close();
  if (!marker) {
    int failure = errno;
    std::error_code ec;
    fs::remove_all(made, ec);
    error = "cannot write in \"" + made + "\": " + strerror(failure ? failure : EIO);
    made.clear();
    return false;
  }
  return true;
}
}  // namespace

RunFolders::~RunFolders() { remove(); }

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
    if (ownerIsGone(path)) TreeRemover::remove(path.string());
  }
}

bool RunFolders::make(const std::string& outDir, std::string& error) {
  removeAbandoned(outDir, kReportPrefix);
  removeAbandoned(tempRoot(), kTempPrefix);
  if (!makeMarked(outDir, kReportPrefix, inReport, error)) return false;
  if (!makeMarked(tempRoot(), kTempPrefix, inTemp, error)) return false;
  std::error_code ec;
  if (!fs::create_directory(sharedPictures(), ec)) {
    error = "cannot make \"" + sharedPictures() + "\": " + ec.message();
    return false;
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
  if (!inReport.empty()) TreeRemover::remove(inReport);
  if (!inTemp.empty()) TreeRemover::remove(inTemp);
  inReport.clear();
  inTemp.clear();
}
