/*
 * Finds students' submission folders and reads their two shader files under strict rules before
 * copying them for grading. discover turns each command-line folder into one or more Submission
 * records, each with a result folder name unique in the run. copyShaders checks both files through
 * readShader and writes copies only when both pass; it sorts each problem as missing or broken,
 * which chooses the status. newestShaderTime reports the latest change time of the files in the
 * student's own folder.
 */
#include "Submission.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {
const char* const kShaderFiles[2] = {"shader.vert", "shader.frag"};

// lstat accepts a link or any other kind of entry under either name, so such a folder is still
// taken as a submission, and readShader judges the file later.
bool holdsShader(const fs::path& folder) {
  struct stat status;
  for (const char* file : kShaderFiles)
    if (lstat((folder / file).c_str(), &status) == 0) return true;
  return false;
}

std::string sizeText(long long bytes) {
  char text[32];
  // Sizes are shown in units of 1024 * 1024 bytes to one decimal: 1048576 bytes reads as 1.0 MB.
  snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
  return text;
}

// Reads one shader file into `text`. Returns an empty string when it is
// usable, else the problem in words, with `missing` telling the status.
std::string readShader(const fs::path& file, const char* name, std::string& text, bool& missing) {
  missing = true;
  // A link could point at the solution or anywhere else on the machine:
  // only a plain file inside the folder is the student's work.
  int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) return std::string(name) + " is missing";
    if (e == ELOOP) return std::string(name) + " is a symbolic link, not the file itself";
    return std::string(name) + " cannot be read (" + strerror(e) + ")";
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return std::string(name) + " is not a regular file";
  }
  // An empty file counts as missing. From here on, every problem except an all-blank file counts
  // as broken.
  if (status.st_size == 0) {
    close(fd);
    return std::string(name) + " is empty";
  }
  missing = false;
  if (status.st_size > Submission::kMaxFileSize) {
    close(fd);
    // Just over the limit both round to one text: then bytes tell them apart.
    std::string size = sizeText(status.st_size), limit = sizeText(Submission::kMaxFileSize);
    // With the limit at 1048576 bytes, a 1048600-byte file also shows as 1.0 MB, so both sizes are
    // given in bytes instead.
    if (size == limit) {
      size = std::to_string(status.st_size) + " bytes";
      limit = std::to_string(Submission::kMaxFileSize) + " bytes";
    }
    return std::string(name) + " is too large (" + size + "; at most " + limit + ")";
  }
  text.resize(size_t(status.st_size));
  size_t got = 0;
  // Reads until the size from fstat is filled and retries an interrupted read. End of file or an
  // error stops early, and the text is cut to what arrived.
  while (got < text.size()) {
    ssize_t n = read(fd, &text[got], text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  text.resize(got);
  if (text.find('\0') != std::string::npos)
    return std::string(name) + " is not a text file (it holds NUL bytes, of value zero)";
  // A file holding only blanks is reported as missing, like an empty one.
  if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
    missing = true;
    return std::string(name) + " holds nothing but blanks";
  }
  return "";
}
}  // namespace

bool Submission::discover(const std::vector<std::string>& folders, std::vector<Submission>& found,
                          std::string& error) {
  std::vector<fs::path> paths;
  for (const std::string& folder : folders) {
    std::error_code ec;
    // Relative names become absolute and normalized. A trailing separator leaves an empty last
    // part, which is dropped to get the folder's own name, while the root keeps its slash.
    fs::path top = fs::absolute(folder, ec);
    if (!ec) top = top.lexically_normal();
    if (ec || !fs::is_directory(top, ec)) {
      error = "\"" + folder + "\" is not a folder";
      return false;
    }
    if (top.has_relative_path() && top.filename().empty()) top = top.parent_path();
    if (holdsShader(top)) {
      paths.push_back(top);
      continue;
    }
    std::vector<fs::path> children;
    fs::directory_iterator it(top, ec);
    if (ec) {
      error = "cannot list \"" + folder + "\": " + ec.message();
      return false;
    }
    // A listing error stops the loop and fails the whole discovery below.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      // Hidden folders are tools' clutter (".git"), not students.
      if (it->path().filename().string()[0] == '.') continue;
      if (it->is_directory(ec)) children.push_back(it->path());
    }
    if (ec) {
      error = "cannot list \"" + folder + "\": " + ec.message();
      return false;
    }
    // Sorting gives the submissions in name order, whatever order the file system lists them in.
    std::sort(children.begin(), children.end());
    if (children.empty())
      paths.push_back(top);
    else
      paths.insert(paths.end(), children.begin(), children.end());
  }

  std::set<std::string> used;
  for (const fs::path& path : paths) {
    Submission s;
    s.path = path.string();
    s.name = path.filename().string();
    // An empty name, as for the root folder, becomes "submission".
    if (s.name.empty()) s.name = "submission";
    std::string folder = s.name;
    // A name that would leave the report folder is not usable as a folder.
    if (folder == "." || folder == "..") folder = "submission";
    // Repeated names get a number: two folders named alice give alice and alice-2.
    for (int n = 2; used.count(folder); ++n) folder = s.name + "-" + std::to_string(n);
    used.insert(folder);
    s.resultFolder = folder;
    found.push_back(s);
  }
  return true;
}

bool Submission::copyShaders(const std::string& destination, std::string& status,
                             std::string& message) const {
  std::vector<std::string> missing, broken;
  std::string texts[2];
  for (int i = 0; i < 2; ++i) {
    bool isMissing = false;
    std::string problem =
        readShader(fs::path(path) / kShaderFiles[i], kShaderFiles[i], texts[i], isMissing);
    // Both files are read before anything is written, so a problem with either one means neither
    // is copied.
    if (problem.empty()) continue;
    (isMissing ? missing : broken).push_back(problem);
  }
  if (!missing.empty() || !broken.empty()) {
    // Any missing file makes the status missing-files; only when every problem is a broken file is
    // it compile-error.
    status = missing.empty() ? "compile-error" : "missing-files";
    // "shader.vert is missing; shader.frag is empty"
    for (const std::string& line : missing) message += (message.empty() ? "" : "; ") + line;
    // Missing problems come first in the message, then broken ones.
    for (const std::string& line : broken) message += (message.empty() ? "" : "; ") + line;
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    std::string target = destination + "/" + kShaderFiles[i];
    FILE* file = fopen(target.c_str(), "wb");
    bool ok = file && fwrite(texts[i].data(), 1, texts[i].size(), file) == texts[i].size();
    if (file) ok = fclose(file) == 0 && ok;
    if (!ok) {
      // A failure to write a copy is reported as crashed, apart from the two statuses for problems
      // with the student's files.
      status = "crashed";
      message = "cannot copy " + std::string(kShaderFiles[i]) + " into " + destination;
      return false;
    }
  }
  return true;
}

long long Submission::newestShaderTime() const {
  long long newest = 0;
  struct stat status;
  for (const char* file : kShaderFiles)
    if (lstat((fs::path(path) / file).c_str(), &status) == 0)
      newest = std::max(newest, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec);
  return newest;
}
