#include "FeedbackFolder.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "AtomicFile.h"
#include "ClassRoll.h"
#include "HtmlText.h"
#include "SubmissionPage.h"

namespace fs = std::filesystem;

const char* const FeedbackFolder::kName = "feedback";
const char* const FeedbackFolder::kPageName = "feedback.html";

namespace {

// The names the two course sites give a student's hand-in (see the intake's
// readers of their downloads).
const std::regex kSiteFolderName("^(.+_([0-9]+)_assignsubmission_file_).*$");
const std::regex kSiteFlatName("^([a-z0-9]+_(?:LATE_)?([0-9]+)_[0-9]+_).+$");

// As the teacher's pages: an entry is current when written after its result
// last changed (modified, or renamed or copied into place).
bool writtenAfter(const fs::path& file, const fs::path& result) {
  struct stat f, r;
  if (stat(file.c_str(), &f) != 0 || stat(result.c_str(), &r) != 0) return false;
  auto after = [](const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
  };
  return after(f.st_mtim, r.st_mtim) && after(f.st_mtim, r.st_ctim);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The folders of the teacher's machine a page may name in its messages (the
// class folder the work was handed in from, the report folder), taken out:
// the student sees what they handed in by its own name.
std::string withoutTeacherFolders(std::string html, const GradedSubmission& s,
                                  const std::string& outDir) {
  using HtmlText::escape;
  const fs::path handedIn(s.result.path);
  if (handedIn.has_filename())
    html = replaceAll(html, escape(handedIn.string()), escape(handedIn.filename().string()));
  std::error_code ec;
  fs::path report = fs::absolute(outDir, ec).lexically_normal();
  for (const fs::path& folder : {handedIn.parent_path(), report}) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text.size() <= 1) continue;
    html = replaceAll(html, escape(text + "/"), "");
    html = replaceAll(html, escape(text), escape(folder.filename().string()));
  }
  return html;
}

std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool readFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return static_cast<bool>(in) || in.eof();
}

std::string base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(value >> 18) & 63];
    out += kDigits[(value >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
  }
  return out;
}

std::string mediaType(const std::string& name) {
  std::string ending = fs::path(name).extension().string();
  for (char& c : ending) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (ending == ".png") return "image/png";
  if (ending == ".jpg" || ending == ".jpeg") return "image/jpeg";
  return "application/octet-stream";
}

// Puts `from` at `to` in one step: a hard link where the file system allows
// one (the pictures are not copied twice on disk), a copy otherwise.
bool placeFile(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  // Linked before: a rename onto another name of the same file would do
  // nothing and leave the temporary name behind.
  if (fs::equivalent(from, to, ec)) return true;
  // Parts of a run on other machines may place the same picture at once:
  // each uses a name of its own, and the last rename wins.
  static std::mt19937_64 draw{std::random_device{}()};
  const fs::path temporary =
      to.parent_path() / ("." + to.filename().string() + "." + std::to_string(draw()));
  fs::create_hard_link(from, temporary, ec);
  if (ec) fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temporary, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    error = "Cannot write \"" + to.string() + "\": " + ec.message();
    return false;
  }
  return true;
}

// The student's page made to stand alone in its entry: links to the
// result folder's pictures lead to the entry's copies (a folder) or become
// the pictures themselves (one file); any other link is taken out, its text
// kept. `pictures` receives the names of the pictures a folder needs.
bool standAlone(std::string& html, const GradedSubmission& s, const std::string& outDir,
                bool singleFile, std::set<std::string>& pictures, std::string& error) {
  static const std::regex kLink(R"re(<a href="([^"]*)">|</a>|src="([^"]*)")re");
  auto present = [&](const std::string& name) {
    return name != FeedbackFolder::kPageName && ResultSet::hasPicture(outDir, s.folder, name);
  };
  std::string out;
  size_t done = 0;
  int dropped = 0;  // anchors taken out whose closing tag is still to come
  for (std::sregex_iterator m(html.begin(), html.end(), kLink), end; m != end; ++m) {
    out.append(html, done, static_cast<size_t>(m->position()) - done);
    done = static_cast<size_t>(m->position() + m->length());
    const std::string whole = m->str();
    if (whole == "</a>") {
      if (dropped > 0)
        --dropped;
      else
        out += whole;
    } else if ((*m)[1].matched) {
      const std::string name = percentDecoded((*m)[1]);
      if (!singleFile && present(name)) {
        pictures.insert(name);
        out += whole;
      } else {
        ++dropped;
      }
    } else {
      const std::string name = percentDecoded((*m)[2]);
      if (!present(name)) {
        out += "src=\"\"";
      } else if (!singleFile) {
        pictures.insert(name);
        out += whole;
      } else {
        std::string bytes;
        if (!readFile(fs::path(outDir) / s.folder / name, bytes)) {
          error = "Cannot read \"" + (fs::path(outDir) / s.folder / name).string() + "\"";
          return false;
        }
        out += "src=\"data:" + mediaType(name) + ";base64," + base64(bytes) + "\"";
      }
    }
  }
  out.append(html, done, std::string::npos);
  html.swap(out);
  return true;
}

bool writeEntry(const fs::path& root, const FeedbackFolder::Entry& entry, const GradedSubmission& s,
                const std::string& outDir, std::string& error) {
  const fs::path target = root / entry.name;
  std::error_code ec;
  // An entry of the other form (the class came from another site since)
  // makes way.
  if (fs::is_directory(fs::symlink_status(target, ec)) == entry.singleFile &&
      fs::exists(fs::symlink_status(target, ec)))
    fs::remove_all(target, ec);
  std::string html =
      withoutTeacherFolders(submissionPage(s, outDir, PageReader::Student), s, outDir);
  std::set<std::string> pictures;
  if (!standAlone(html, s, outDir, entry.singleFile, pictures, error)) return false;
  if (entry.singleFile) return writeFileAtomically(target.string(), html, error);
  fs::create_directories(target, ec);
  if (ec) {
    error = "Cannot make \"" + target.string() + "\": " + ec.message();
    return false;
  }
  for (const std::string& name : pictures)
    if (!placeFile(fs::path(outDir) / s.folder / name, target / name, error)) return false;
  // The page last: an entry cut short has an old page, and is written again.
  return writeFileAtomically((target / FeedbackFolder::kPageName).string(), html, error);
}

// Whether every submission of the run's class has a result in `results`.
bool wholeClassRead(const std::string& outDir, const ResultSet& results) {
  const ClassRoll roll = ClassRoll::read(outDir);
  if (!roll.known) return false;
  std::set<std::string> read;
  for (const GradedSubmission& s : results.submissions) read.insert(s.folder);
  for (const ClassRoll::Student& student : roll.students)
    if (!read.count(student.folder)) return false;
  return true;
}

}  // namespace

FeedbackFolder::Entry FeedbackFolder::entryFor(const GradedSubmission& s) {
  const GradeResult& r = s.result;
  if (!r.siteId.empty()) {
    const fs::path handedIn(r.path);
    const std::string last = handedIn.filename().string();
    // The site's folder is the hand-in itself, or holds the one archive
    // handed in; its flat form names each file after it.
    for (const std::string& name : {last, handedIn.parent_path().filename().string()}) {
      std::smatch m;
      if (std::regex_match(name, m, kSiteFolderName) && m[2] == r.siteId) return {m[1], false};
    }
    std::smatch m;
    if (std::regex_match(last, m, kSiteFlatName) && m[2] == r.siteId)
      return {std::string(m[1]) + kPageName, true};
  }
  return {s.folder, false};
}

bool FeedbackFolder::write(const std::string& outDir, const ResultSet& results,
                           fs::file_time_type readAt, std::string& error) {
  const fs::path root = fs::path(outDir) / kName;
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) {
    error = "Cannot make \"" + root.string() + "\": " + ec.message();
    return false;
  }
  std::set<std::string> names;
  for (const GradedSubmission& s : results.submissions) {
    Entry entry = entryFor(s);
    // Two submissions meeting in one name (a folder named as a site's):
    // the later one is numbered, as result folders are.
    const std::string base = entry.name;
    for (int n = 2; names.count(entry.name); ++n) entry.name = base + "-" + std::to_string(n);
    names.insert(entry.name);
    const fs::path page = entry.singleFile ? root / entry.name : root / entry.name / kPageName;
    if (writtenAfter(page, fs::path(outDir) / s.folder / "result.json")) continue;
    if (!writeEntry(root, entry, s, outDir, error)) return false;
  }
  // What is left of students no longer in the class would be uploaded to
  // them too. Hidden names are files still being written. While some of
  // the class has no result yet, an entry changed since the results were
  // read (less a minute for the clocks of other machines) may be another
  // part's, for a result that came after: it stays until the next report.
  const fs::file_time_type before = wholeClassRead(outDir, results)
                                        ? fs::file_time_type::max()
                                        : readAt - std::chrono::minutes(1);
  std::vector<fs::path> left;
  for (const fs::directory_entry& found : fs::directory_iterator(root, ec)) {
    const std::string name = found.path().filename().string();
    std::error_code unknown;
    if (name[0] != '.' && !names.count(name) &&
        fs::last_write_time(found.path(), unknown) < before && !unknown)
      left.push_back(found.path());
  }
  for (const fs::path& path : left) {
    fs::remove_all(path, ec);
    if (ec) {
      error = "Cannot remove \"" + path.string() + "\": " + ec.message();
      return false;
    }
  }
  return true;
}
