#include "Submission.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Folder.h"
#include "SizeText.h"
#include "SourceText.h"

namespace {
const char* const kShaderFiles[2] = {"shader.vert", "shader.frag"};

// The entries of `folder` named `file` in another case ("Shader.frag").
std::vector<std::string> otherCase(const Folder& folder, const char* file) {
  std::vector<std::string> found;
  for (const std::string& name : folder.names())
    if (name != file && strcasecmp(name.c_str(), file) == 0) found.push_back(name);
  return found;
}

bool holdsOtherCase(const Folder& folder) {
  return !otherCase(folder, kShaderFiles[0]).empty() || !otherCase(folder, kShaderFiles[1]).empty();
}

std::string quoted(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
  return text;
}

// What a folder without the shaders holds instead, for the message: a few
// names, so a teacher sees "shader.frag.txt" or "hw3.rar" at once.
std::string contents(const Folder& folder) {
  std::vector<std::string> names;
  for (const std::string& name : folder.names())
    if (!Folder::isClutter(name)) names.push_back(name);
  if (names.empty()) return "the folder is empty";
  const size_t shown = 5;
  std::string more;
  if (names.size() > shown) {
    more = " and " + std::to_string(names.size() - shown) + " more";
    names.resize(shown);
  }
  return "the folder holds " + quoted(names) + more;
}

// What a student gathered from a flat download handed in, for the message.
std::string handedIn(const Folder& folder) {
  std::vector<std::string> names = folder.names();
  return names.empty() ? "nothing was handed in" : "handed in: " + quoted(names);
}

// Whether `text` is UTF-16: its byte order mark, or text in the first 256
// code units whose every other byte is zero, as an editor saving
// "Unicode" writes it.
bool isUtf16(const std::string& text) {
  if (text.size() >= 2 &&
      ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
    return true;
  size_t pairs = std::min<size_t>(text.size() / 2, 256);
  if (pairs < 2) return false;
  for (int zeroAt = 0; zeroAt < 2; ++zeroAt) {
    size_t zeros = 0;
    for (size_t i = 0; i < pairs; ++i)
      if (text[2 * i + size_t(zeroAt)] == '\0' && text[2 * i + size_t(1 - zeroAt)] != '\0') ++zeros;
    if (zeros == pairs) return true;
  }
  return false;
}

// Reads one shader file into `text`. Returns an empty string when it is
// usable, else the problem in words, with `missing` telling the status.
std::string readShader(const Folder& folder, const char* name, std::string& text, bool& missing) {
  missing = true;
  // A link could point at the solution or anywhere else on the machine:
  // only a plain file inside the folder is the student's work.
  int fd = openat(folder.fd(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
  if (status.st_size == 0) {
    close(fd);
    return std::string(name) + " is empty";
  }
  missing = false;
  if (status.st_size > Submission::kMaxFileSize) {
    close(fd);
    // Just over the limit both round to one text: then bytes tell them apart.
    std::string size = sizeText(status.st_size), limit = sizeText(Submission::kMaxFileSize);
    if (size == limit) {
      size = std::to_string(status.st_size) + " bytes";
      limit = std::to_string(Submission::kMaxFileSize) + " bytes";
    }
    return std::string(name) + " is too large (" + size + "; at most " + limit + ")";
  }
  text.resize(size_t(status.st_size));
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = read(fd, &text[got], text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  text.resize(got);
  if (isUtf16(text)) return std::string(name) + " is UTF-16: save it as UTF-8";
  if (text.find('\0') != std::string::npos)
    return std::string(name) + " is not a text file (it holds NUL bytes, of value zero)";
  if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
    missing = true;
    return std::string(name) + " holds nothing but blanks";
  }
  return "";
}
}  // namespace

bool Submission::holdsShader(int folderFd) {
  struct stat status;
  for (const char* file : kShaderFiles)
    if (fstatat(folderFd, file, &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
  return false;
}

void Submission::locateShaders() {
  Folder top(folder);
  if (!top.isOpen() || holdsShader(top.fd())) return;
  // Students often hand in the folder that holds their shaders.
  std::vector<std::string> right, wrong;
  for (const std::string& name : top.names()) {
    if (Folder::isClutter(name) || top.kind(name) != Folder::kFolder) continue;
    Folder sub(top, name);
    if (!sub.isOpen()) continue;
    if (holdsShader(sub.fd()))
      right.push_back(name);
    else if (holdsOtherCase(sub))
      wrong.push_back(name);
  }
  // The right names win; then names in another case here, then below, so
  // that the message about them comes from where they are.
  if (right.empty() && holdsOtherCase(top)) return;
  const std::vector<std::string>& found = right.empty() ? wrong : right;
  if (found.size() == 1) {
    shaderFolder = found[0];
  } else if (found.size() > 1) {
    status = "missing-files";
    message = "shader files in " + std::to_string(found.size()) + " folders (" + quoted(found) +
              "): the grader takes them from one folder only";
  }
}

bool Submission::copyShaders(const std::string& destination, std::string& status,
                             std::string& message) const {
  if (!this->status.empty()) {
    status = this->status;
    message = this->message;
    return false;
  }
  Folder at(folder);
  if (at.isOpen() && !shaderFolder.empty()) at = Folder(at, shaderFolder);
  if (!at.isOpen()) {
    status = "missing-files";
    message = "the folder cannot be opened (" + std::string(strerror(at.error())) + ")";
    return false;
  }
  std::vector<std::string> missing, broken;
  std::string texts[2];
  for (int i = 0; i < 2; ++i) {
    bool isMissing = false;
    std::string problem = readShader(at, kShaderFiles[i], texts[i], isMissing);
    if (problem.empty()) continue;
    const std::string inFolder = (shaderFolder.empty() ? "" : shaderFolder + "/") + kShaderFiles[i];
    for (const auto& [path, what] : leftOut)
      if (isMissing && path == inFolder)
        problem = std::string(kShaderFiles[i]) + " is " + what + ", left out";
    std::vector<std::string> others = otherCase(at, kShaderFiles[i]);
    if (!others.empty())
      problem += " (found " + quoted(others) + "; the name must be all lower case)";
    (isMissing ? missing : broken).push_back(problem);
  }
  if (!missing.empty() || !broken.empty()) {
    status = missing.empty() ? "compile-error" : "missing-files";
    // "shader.vert is missing; shader.frag is empty"
    for (const std::string& line : missing) message += (message.empty() ? "" : "; ") + line;
    for (const std::string& line : broken) message += (message.empty() ? "" : "; ") + line;
    if (fromCourseSite && !missing.empty())
      message += " (" + handedIn(at) + ")";
    else if (missing.size() == 2 && !holdsOtherCase(at))
      message += " (" + contents(at) + ")";
    return false;
  }
  // Copied byte for byte, as the window reads them: a byte-order mark goes
  // to the compiler, which rejects it. Should the shaders not compile, the
  // message then says what to change.
  std::vector<std::string> marked;
  for (int i = 0; i < 2; ++i)
    if (byteOrderMarkLength(texts[i].data(), texts[i].size()) != 0)
      marked.push_back(kShaderFiles[i]);
  if (!marked.empty())
    message =
        (marked.size() == 1 ? marked[0] + " starts" : marked[0] + " and " + marked[1] + " start") +
        " with a byte-order mark, which the compiler rejects: save " +
        (marked.size() == 1 ? "it" : "them") + " without one";
  for (int i = 0; i < 2; ++i) {
    std::string target = destination + "/" + kShaderFiles[i];
    FILE* file = fopen(target.c_str(), "wb");
    bool ok = file && fwrite(texts[i].data(), 1, texts[i].size(), file) == texts[i].size();
    if (file) ok = fclose(file) == 0 && ok;
    if (!ok) {
      status = "crashed";
      message = "cannot copy " + std::string(kShaderFiles[i]) + " into " + destination;
      return false;
    }
  }
  return true;
}

long long Submission::newestShaderTime() const {
  if (archiveTime) return archiveTime;
  std::vector<std::string> paths = {folder};
  std::string files = folder;
  if (!shaderFolder.empty()) {
    files += "/" + shaderFolder;
    paths.push_back(files);
  }
  for (const char* file : kShaderFiles) paths.push_back(files + "/" + file);
  long long newest = 0;
  struct stat status;
  for (const std::string& path : paths)
    if (lstat(path.c_str(), &status) == 0)
      newest = std::max(newest, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec);
  return newest;
}
