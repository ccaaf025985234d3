/*
 * Gathers the results of an output folder and answers questions about them from the file system.
 * read() lists each direct sub-folder holding a result.json, parses it with ResultJson::readFile,
 * and either keeps it or names the folder as unreadable. The other methods look only at paths and
 * modification times.
 */
#include "ResultSet.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ResultJson.h"

namespace fs = std::filesystem;

ResultSet ResultSet::read(const std::string& outDir) {
  ResultSet set;
  std::error_code ec;
  // An error opening or advancing the iterator ends the loop, so an output folder that cannot be
  // listed gives an empty set instead of an exception.
  for (fs::directory_iterator it(outDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_directory(typeError)) continue;
    fs::path file = it->path() / "result.json";
    if (!fs::exists(file, typeError)) continue;
    std::string folder = it->path().filename().string();
    GradedSubmission submission{folder, {}};
    std::string error;
    if (ResultJson::readFile(file.string(), submission.result, error)) {
      set.submissions.push_back(std::move(submission));
    } else {
      set.unreadable.push_back(folder);
    }
  }
  std::sort(set.submissions.begin(), set.submissions.end(),
            [](const GradedSubmission& a, const GradedSubmission& b) {
              const std::string& an = a.result.name;
              const std::string& bn = b.result.name;
              // Equal names fall back to the folder name, which is unique, so the order never
              // depends on the listing.
              return an != bn ? an < bn : a.folder < b.folder;
            });
  std::sort(set.unreadable.begin(), set.unreadable.end());
  return set;
}

bool ResultSet::hasPicture(const std::string& outDir, const std::string& folder,
                           const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return false;
  std::error_code ec;
  return fs::is_regular_file(fs::path(outDir) / folder / name, ec);
}

namespace {
long long modified(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005. A file that cannot be stat'ed gives
  // -1.
  return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}
}  // namespace

bool ResultSet::stale(const std::string& outDir, const GradedSubmission& s) {
  const std::string& path = s.result.path;
  long long graded = modified(outDir + "/" + s.folder + "/result.json");
  if (path.empty() || graded < 0) return false;
  // A file that cannot be stat'ed counts as -1 and never raises newest. For an archive path the
  // two shader names cannot be stat'ed, so only the archive counts.
  long long newest = modified(path);
  for (const char* name : {"/shader.vert", "/shader.frag"})
    newest = std::max(newest, modified(path + name));
  return newest > graded;
}

void ResultSet::confirm(const std::string& resultFile) {
  // Null times set both timestamps to now, which puts the result's modification time past its
  // sources; a failure is ignored.
  utimensat(AT_FDCWD, resultFile.c_str(), nullptr, 0);
}

bool ResultSet::isVerdict(const std::string& status) {
  return status != "timed-out" && status != "out-of-memory" && status != "crashed";
}

std::vector<std::string> ResultSet::withoutGrade() const {
  std::vector<std::string> names;
  for (const GradedSubmission& s : submissions)
    if (!isVerdict(s.result.status)) names.push_back(s.result.name + " (" + s.result.status + ")");
  for (const std::string& folder : noResult) names.push_back(folder + " (no result)");
  return names;
}
