#include "ResumeKey.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "vault.h"

namespace {
// SHA-256 in hexadecimal: a submission cannot make a file of other content
// that keeps an earlier passing result's digest.
class Digest {
 public:
  Digest() : context(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    assert(context && "out of memory");
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  }
  // Each part carries its length, so that no two lists of parts give one
  // stream of bytes.
  Digest& add(const std::string& part) {
    std::string length = std::to_string(part.size()) + ":";
    EVP_DigestUpdate(context.get(), length.data(), length.size());
    EVP_DigestUpdate(context.get(), part.data(), part.size());
    return *this;
  }
  std::string hex() {
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), bytes, &size);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
      text += digits[bytes[i] >> 4];
      text += digits[bytes[i] & 15];
    }
    return text;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context;
};

// The whole file, or a word for why there is none.
std::string fileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string("unreadable: ") + strerror(errno);
  std::stringstream text;
  text << in.rdbuf();
  return "file: " + text.str();
}

// A shader file read as the grader reads it: never through a link, never
// more than the largest file it accepts (a larger one is refused whatever
// it holds).
std::string shaderContent(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("unreadable: ") + strerror(errno);
  struct stat status;
  std::string content;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    content = "not a file";
  } else if (status.st_size > Submission::kMaxFileSize) {
    content = "too large";
  } else {
    content = "file: ";
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 &&
           content.size() <= size_t(Submission::kMaxFileSize) + 6)
      content.append(buffer, size_t(got));
    if (got < 0) content = std::string("unreadable: ") + strerror(errno);
  }
  close(fd);
  return content;
}

}  // namespace

std::string ResumeKey::referenceSource(const std::string& runDir, const std::string& name) {
  struct stat status;
  std::string path = runDir + "/" + name;
  if (stat(path.c_str(), &status) == 0) return fileContent(path);
  int entry = findEntry(name.c_str());
  if (entry < 0) return "none";
  std::unique_ptr<char[]> text(decryptEntry(SHADER_DATA[entry], SHADER_KEY));
  return std::string("built in: ") + text.get();
}

std::string ResumeKey::runInputs(const GradeSettings& settings, const std::string& runDir) {
  Digest digest;
  digest.add(fileContent(runDir + "/checkers.png"));
  for (const std::string& shape : settings.shapes)
    if (shape == "Revolution") digest.add(fileContent(runDir + "/curves/sample1_curve.apts"));
  for (const char* stage : {".vert", ".frag"})
    digest.add(referenceSource(runDir, settings.program + stage));
  // The driver's system settings file: hidden from workers where they can
  // have mounts of their own, and in the key for where they cannot.
  digest.add(fileContent("/etc/drirc"));
  return digest.hex();
}

std::string ResumeKey::submissionFiles(const Submission& submission) {
  Digest digest;
  // What was found before any file was read (a damaged archive, shaders in
  // several folders), and which folder holds the shaders.
  digest.add(submission.status).add(submission.message).add(submission.shaderFolder);
  std::string folder = submission.folder;
  if (!submission.shaderFolder.empty()) folder += "/" + submission.shaderFolder;
  for (const char* file : {"/shader.vert", "/shader.frag"})
    digest.add(shaderContent(folder + file));
  return digest.hex();
}

bool ResumeKey::upToDate(const std::string& resultFile, const Submission& submission,
                         const std::string& files, const GradeSettings& settings, bool retry,
                         ResultWriter::Summary& summary) {
  if (!ResultWriter::readComplete(resultFile, settings.key(), summary)) return false;
  // Two folders of one name (graded as "A/x B/x", then "B/x A/x") share a
  // result folder; the result is only the one whose folder it came from.
  if (summary.path != submission.path || summary.files != files) return false;
  bool notGraded = summary.status == "timed-out" || summary.status == "crashed" ||
                   summary.status == "out-of-memory";
  return !(retry && notGraded);
}
