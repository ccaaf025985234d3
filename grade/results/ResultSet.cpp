#include "ResultSet.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ResultJson.h"

namespace fs = std::filesystem;

ResultSet ResultSet::read(const std::string& outDir) {
  ResultSet set;
  std::error_code ec;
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
