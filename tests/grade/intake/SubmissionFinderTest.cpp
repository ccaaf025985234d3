// Finding submissions as a class hands them in: real folders, links and
// archives on disk, found and read by the grader's own code.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../draw/TempFolder.h"
#include "ArchiveChild.h"
#include "NotGradedList.h"
#include "Reports.h"
#include "RunFolders.h"
#include "SubmissionFinder.h"
#include "TreeRemover.h"

namespace fs = std::filesystem;

namespace {

const std::string kVert = "void main() { gl_Position = ftransform(); }\n";
const std::string kFrag = "void main() { gl_FragColor = vec4(1.0); }\n";
const std::string kBom = "\xEF\xBB\xBF";

void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

void pair(const fs::path& folder, const std::string& prefix = "") {
  put(folder / "shader.vert", prefix + kVert);
  put(folder / "shader.frag", prefix + kFrag);
}

struct Entry {
  enum Type { kFile, kFolder, kSymlink, kHardlink };
  Entry(std::string name, std::string content, Type type = kFile, std::string target = "")
      : name(std::move(name)), content(std::move(content)), type(type), target(std::move(target)) {}
  std::string name, content;
  Type type;
  std::string target;
};

// Bytes that do not compress, as a screenshot's.
std::string noise(size_t size) {
  std::string bytes(size, '\0');
  unsigned state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = char(state >> 24);
  }
  return bytes;
}

// An archive written by libarchive itself, which writes whatever name it is
// given: the crafted entries a hostile archive holds included.
void writeArchive(const std::string& path, const std::vector<Entry>& entries) {
  struct archive* writer = archive_write_new();
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".zip") == 0) {
    archive_write_set_format_zip(writer);
  } else {
    archive_write_set_format_pax_restricted(writer);
    if (path.compare(path.size() - 3, 3, ".gz") == 0) archive_write_add_filter_gzip(writer);
  }
  ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
  for (const Entry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.type) {
      case Entry::kFile:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, la_int64_t(e.content.size()));
        break;
      case Entry::kFolder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case Entry::kSymlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        archive_entry_set_symlink(entry, e.target.c_str());
        break;
      case Entry::kHardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_hardlink(entry, e.target.c_str());
        break;
    }
    ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << e.name;
    if (e.type == Entry::kFile && !e.content.empty()) {
      ASSERT_EQ(archive_write_data(writer, e.content.data(), e.content.size()),
                la_ssize_t(e.content.size()));
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

std::vector<Entry> pairEntries(const std::string& folder) {
  return {{folder + "shader.vert", kVert}, {folder + "shader.frag", kFrag}};
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes under `folder`, links not followed.
long long bytesUnder(const std::string& folder) {
  long long total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) total += (long long)it->file_size(ec);
  return total;
}

// Archives unpack into TMPDIR: one per test, so what they leave is seen.
class SubmissionFinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TMPDIR");
    if (old) previousTmp = old;
    hadTmp = old != nullptr;
    unpackTmp = temp.file("tmp");
    fs::create_directories(unpackTmp);
    setenv("TMPDIR", unpackTmp.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp)
      setenv("TMPDIR", previousTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // What copying a submission's shaders gives: "" for usable files.
  static std::string copied(const Submission& s, std::string& message, std::string& frag) {
    TempFolder work;
    std::string status;
    message.clear();
    if (!s.copyShaders(work.path, status, message)) return status;
    frag = work.read("shader.frag");
    return "";
  }

  TempFolder temp;
  std::string unpackTmp, previousTmp;
  bool hadTmp = false;
};

TEST_F(SubmissionFinderTest, ClassFolderGivesEachStudentOneUsableRowAndNamesTheRest) {
  fs::path cls = fs::path(temp.path) / "class";
  const std::string longName(255, 'n');
  std::string longUpper = longName;
  longUpper[0] = 'N';
  pair(cls / "alice");
  pair(cls / "Alice");
  pair(cls / "index.html");
  pair(cls / "GRADES.CSV");
  pair(cls / "Feedback");
  pair(cls / longName);
  pair(cls / longUpper);
  pair(cls / "nested" / "hw3");
  put(cls / "nested" / "readme.txt", "x");
  pair(cls / "twice" / "a");
  pair(cls / "twice" / "b");
  put(cls / "cased" / "shader.vert", kVert);
  put(cls / "cased" / "Shader.frag", kFrag);
  put(cls / "wrong names" / "shader.vert.txt", kVert);
  put(cls / "wrong names" / "shader.frag.txt", kFrag);
  pair(cls / "bom", kBom);
  // Just over the size limit, and a file holding a NUL byte.
  put(cls / "huge" / "shader.vert", kVert);
  put(cls / "huge" / "shader.frag", std::string(size_t(Submission::kMaxFileSize) + 1, ' '));
  put(cls / "nul" / "shader.vert", kVert);
  put(cls / "nul" / "shader.frag", kFrag + std::string(1, '\0'));
  put(cls / "linked file" / "shader.vert", kVert);
  fs::create_symlink("../alice/shader.frag", cls / "linked file" / "shader.frag");
  fs::create_directory_symlink("alice", cls / "mallory");
  put(cls / "notes.txt", "not a submission");
  pair(cls / ".git");
  put(cls / "results" / "index.html", "the run's own report");
  put(cls / "old report" / "index.html", "");
  put(cls / "old report" / "grades.csv", "");
  fs::create_directories(cls / "old result");
  put(cls / "old result" / "result.json", "{}");

  writeArchive((cls / "bob.zip").string(), pairEntries("bob/hw3/"));
  writeArchive((cls / "carol.tar.gz").string(), pairEntries(""));
  std::vector<Entry> dave = pairEntries("");
  dave.push_back({"../../escaped", "x"});
  writeArchive((cls / "dave.tar").string(), dave);
  std::vector<Entry> erin = pairEntries("");
  erin.push_back({"/tmp/absolute", "x"});
  writeArchive((cls / "erin.tar").string(), erin);
  writeArchive((cls / "frank.zip").string(),
               {{"shader.vert", kVert}, {"shader.frag", "", Entry::kSymlink, "/etc/passwd"}});
  writeArchive((cls / "gina.tar").string(),
               {{"shader.vert", kVert}, {"shader.frag", "", Entry::kHardlink, "shader.vert"}});
  // Zeros in a shader's place are unpacked, and refused by the ratio; in
  // a file the grader does not read, they are passed by undecompressed.
  writeArchive((cls / "bomb.zip").string(),
               {{"shader.vert", kVert}, {"shader.frag", std::string(4 << 20, '\0')}});
  std::vector<Entry> zeros = pairEntries("");
  zeros.push_back({"zeros.txt", std::string(4 << 20, '\0')});
  writeArchive((cls / "zeros.zip").string(), zeros);
  std::vector<Entry> many;
  for (int i = 0; i < 60; ++i) many.push_back({"f" + std::to_string(i), "x"});
  writeArchive((cls / "many.zip").string(), many);
  put(cls / "broken.zip", "PK\x03\x04 but nothing after");

  Archive::Limits limits;
  limits.maxEntries = 50;
  limits.maxRatio = 10;
  limits.ratioAllowance = 64 << 10;
  std::string error;
  SubmissionFinder finder((cls / "results").string(), limits);
  ASSERT_TRUE(finder.find({cls.string()}, error)) << error;
  // Archives are unpacked as they are graded; here all at once.
  ASSERT_TRUE(finder.unpackAll(error)) << error;
  // A crafted archive costs a status, not the disk.
  EXPECT_LT(bytesUnder(unpackTmp), 1 << 20);

  struct Expected {
    const char* resultFolder;  // also picks the submission
    const char* name;
    const char* status;   // from reading its shaders; "" when usable
    const char* message;  // a part of the message
  };
  const std::string longResult = longName.substr(0, 253) + "-2";
  const Expected table[] = {
      {"Alice", "Alice", "", ""},
      {"alice-2", "alice", "", ""},
      {"index.html-2", "index.html", "", ""},
      {"GRADES.CSV-2", "GRADES.CSV", "", ""},
      {"Feedback-2", "Feedback", "", ""},
      {longUpper.c_str(), longUpper.c_str(), "", ""},
      {longResult.c_str(), longName.c_str(), "", ""},
      {"nested", "nested", "", ""},
      {"twice", "twice", "missing-files", "shader files in 2 folders (\"a\", \"b\")"},
      {"cased", "cased", "missing-files", "shader.frag is missing (found \"Shader.frag\";"},
      {"wrong names", "wrong names", "missing-files",
       "shader.vert is missing; shader.frag is missing (the folder holds \"shader.frag.txt\", "
       "\"shader.vert.txt\")"},
      // Copied as they are; the line the message gains should they not compile.
      {"bom", "bom", "",
       "shader.vert and shader.frag start with a byte-order mark, which the compiler rejects: "
       "save them without one"},
      {"huge", "huge", "compile-error",
       "shader.frag is too large (1048577 bytes; at most 1048576 bytes)"},
      {"nul", "nul", "compile-error", "shader.frag is not a text file (it holds NUL bytes"},
      {"linked file", "linked file", "missing-files", "shader.frag is a symbolic link"},
      {"bob", "bob", "", ""},
      {"carol", "carol", "", ""},
      {"dave", "dave", "bad-archive", "paths that lead out of it (\"../../escaped\""},
      {"erin", "erin", "bad-archive", "paths that lead out of it (\"/tmp/absolute\""},
      {"frank", "frank", "missing-files", "shader.frag is a link in the archive, left out"},
      {"gina", "gina", "missing-files", "shader.frag is a link in the archive, left out"},
      {"bomb", "bomb", "bad-archive", "more than 10 times its own size"},
      {"zeros", "zeros", "", ""},
      {"many", "many", "bad-archive", "more than 50 entries"},
      {"broken", "broken", "bad-archive", "the archive cannot be read"},
  };
  std::map<std::string, const Submission*> byFolder;
  for (const Submission& s : finder.submissions) {
    EXPECT_TRUE(byFolder.emplace(s.resultFolder, &s).second) << s.resultFolder;
    EXPECT_LE(s.resultFolder.size(), 255u);
  }
  EXPECT_EQ(finder.submissions.size(), std::size(table));
  for (const Expected& e : table) {
    auto found = byFolder.find(e.resultFolder);
    ASSERT_NE(found, byFolder.end()) << e.resultFolder;
    const Submission& s = *found->second;
    EXPECT_EQ(s.name, e.name);
    std::string message, frag;
    EXPECT_EQ(copied(s, message, frag), e.status) << e.name << ": " << message;
    EXPECT_NE(message.find(e.message), std::string::npos) << e.name << ": " << message;
    if (*e.status == '\0') {
      EXPECT_EQ(frag, std::string(e.name) == "bom" ? kBom + kFrag : kFrag) << e.name;
    }
  }
  EXPECT_EQ(byFolder["nested"]->shaderFolder, "hw3");
  EXPECT_EQ(byFolder["bob"]->path, (cls / "bob.zip").string());

  std::map<std::string, std::string> notGraded;
  for (const NotGradedList::Entry& e : finder.notGraded.entries) notGraded[e.path] = e.reason;
  const std::string shown = cls.string() + "/";
  EXPECT_EQ(notGraded, (std::map<std::string, std::string>{
                           {shown + "mallory", "a symbolic link, not followed"},
                           {shown + "notes.txt", "neither a folder nor an archive"},
                           {shown + "old report", "holds a grading report"},
                           {shown + "old result", "holds a grading report"},
                           {shown + "frank.zip/shader.frag", "a link, left out"},
                           {shown + "gina.tar/shader.frag", "a link, left out"},
                       }));

  // The class page names them, as its own text.
  fs::path out = cls / "results";
  ASSERT_TRUE(finder.notGraded.write(out.string(), error)) << error;
  ASSERT_TRUE(writeClassReports(out.string(), error)) << error;
  std::ifstream page(out / "index.html");
  std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("mallory: a symbolic link, not followed"), std::string::npos) << html;
  EXPECT_NE(html.find("notes.txt: neither a folder nor an archive"), std::string::npos);
}

// A .tar.gz class has its students' archives unpacked as it is read; a zip
// class has each found in it again when graded. Either way a student's
// archive too large to hold in memory goes through a file.
TEST_F(SubmissionFinderTest, WholeClassAsOneArchiveWithArchivesInside) {
  std::string inner = temp.file("bob.zip");
  writeArchive(inner, pairEntries("bob/"));
  std::string large = temp.file("carl.zip");
  std::vector<Entry> carl = pairEntries("carl/");
  carl.push_back({"carl/screenshot.png", noise(17 << 20)});
  writeArchive(large, carl);
  std::vector<Entry> entries = pairEntries("course/alice/");
  entries.push_back({"course/bob.zip", slurp(inner)});
  entries.push_back({"course/carl.zip", slurp(large)});
  entries.push_back({"course/notes.txt", "x"});
  entries.push_back({"course/mallory", "", Entry::kSymlink, "alice"});
  entries.push_back({"__MACOSX/course/._alice", "x"});

  for (const char* name : {"whole class.tar.gz", "whole class.zip"}) {
    SCOPED_TRACE(name);
    fs::path cls = fs::path(temp.path) / "class";
    fs::create_directories(cls);
    std::string whole = (cls / name).string();
    writeArchive(whole, entries);
    std::string error;
    {
      SubmissionFinder finder(temp.file("report"));
      ASSERT_TRUE(finder.find({whole}, error)) << error;
      ASSERT_TRUE(finder.unpackAll(error)) << error;
      ASSERT_EQ(finder.submissions.size(), 3u);
      struct stat archive;
      ASSERT_EQ(stat(whole.c_str(), &archive), 0);
      for (const Submission& s : finder.submissions) {
        std::string message, frag;
        EXPECT_EQ(copied(s, message, frag), "") << s.name << ": " << message;
        // Unpacked anew on every run, yet as old as the archive.
        EXPECT_EQ(s.newestShaderTime(),
                  archive.st_mtim.tv_sec * 1000000000LL + archive.st_mtim.tv_nsec);
      }
      EXPECT_EQ(finder.submissions[0].name, "alice");
      EXPECT_EQ(finder.submissions[0].path, whole + "/course/alice");
      EXPECT_EQ(finder.submissions[1].name, "bob");
      EXPECT_EQ(finder.submissions[2].name, "carl");
      std::vector<std::string> notGraded;
      for (const NotGradedList::Entry& e : finder.notGraded.entries) notGraded.push_back(e.path);
      EXPECT_EQ(notGraded,
                (std::vector<std::string>{whole + "/course/mallory", whole + "/course/notes.txt"}));
      // Unpacked into a folder marked as this run's, which a later run
      // clears if this one is killed; no copy of an archive is left.
      std::vector<std::string> folders;
      for (const auto& entry : fs::directory_iterator(unpackTmp))
        if (fs::exists(entry.path() / "owner")) folders.push_back(entry.path().filename().string());
      ASSERT_EQ(folders.size(), 1u);
      EXPECT_EQ(folders[0].rfind(RunFolders::kTempPrefix, 0), 0u) << folders[0];
      EXPECT_LT(bytesUnder(unpackTmp), 1 << 20);
    }
    // The unpacked copies go with the finder.
    EXPECT_TRUE(fs::is_empty(unpackTmp));
  }
}

TEST_F(SubmissionFinderTest, OneStudentGivenByFolderOrArchive) {
  // A student's own folder, and an archive holding one student's pair.
  fs::path own = fs::path(temp.path) / "workspace";
  pair(own);
  put(own / "notes.txt", "x");
  std::string zip = temp.file("Alice Smith.ZIP");
  writeArchive(zip, pairEntries("hw3/"));
  std::string error;
  SubmissionFinder finder(temp.file("report"));
  ASSERT_TRUE(finder.find({own.string() + "/", zip}, error)) << error;
  ASSERT_EQ(finder.submissions.size(), 2u);
  EXPECT_EQ(finder.submissions[0].name, "workspace");
  EXPECT_EQ(finder.submissions[1].name, "Alice Smith");
  EXPECT_TRUE(finder.notGraded.entries.empty());
  for (const Submission& s : finder.submissions) {
    std::string message, frag;
    EXPECT_EQ(copied(s, message, frag), "") << s.name << ": " << message;
  }
}

TEST_F(SubmissionFinderTest, PathsThatHoldNoSubmissionsAreRefused) {
  fs::path report = fs::path(temp.path) / "report";
  put(report / "index.html", "");
  put(report / "grades.csv", "");
  put(temp.file("notes.txt"), "x");
  struct Case {
    std::string path, error;
  } cases[] = {
      {report.string(), "is the report folder"},
      {temp.file("notes.txt"), "is neither a folder nor an archive"},
      {temp.file("nothing"), "cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    SubmissionFinder finder(report.string());
    std::string error;
    EXPECT_FALSE(finder.find({c.path}, error)) << c.path;
    EXPECT_FALSE(finder.machineFailed);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  SubmissionFinder elsewhere(temp.file("other"));
  std::string error;
  EXPECT_FALSE(elsewhere.find({report.string()}, error));
  EXPECT_NE(error.find("holds a grading report"), std::string::npos) << error;
}

// Bytes of the file `path`.

// Bytes that do not compress, as a screenshot's.
// Crafted archives, each in a class archive as a course site's download
// has them: each student's archive is held to its own limits, a crafted
// one costs its own student a status and never the disk, and no other
// student pays for it.
TEST_F(SubmissionFinderTest, EachStudentsArchiveHasItsOwnLimitsAndCostsNoDisk) {
  std::vector<Entry> classEntries;
  auto addStudent = [&](const std::string& name, const std::vector<Entry>& entries) {
    std::string file = temp.file(name);
    writeArchive(file, entries);
    classEntries.push_back({"download/" + name, slurp(file)});
  };
  // Ten students each with a screenshot that does not compress and a
  // dozen entries: together far over the limits below, each within them.
  for (int i = 0; i < 10; ++i) {
    std::vector<Entry> entries = pairEntries("hw3/");
    entries.push_back({"hw3/screenshot.png", noise(300 << 10)});
    for (int k = 0; k < 10; ++k) entries.push_back({"hw3/notes" + std::to_string(k), "x"});
    addStudent("student" + std::to_string(i) + ".zip", entries);
  }
  // One entry 30,000 folders deep.
  std::string deep;
  for (int i = 0; i < 30000; ++i) deep += "d/";
  addStudent("deep.tar.gz", {{deep + "x", "x"}});
  // A skipped entry that streams a lot of zeros: out of the archive, and
  // deeper than the grader looks.
  std::vector<Entry> escape = pairEntries("");
  escape.push_back({"../escape.bin", std::string(8 << 20, '\0')});
  addStudent("escape.tar.gz", escape);
  std::vector<Entry> buried = pairEntries("");
  buried.push_back({"a/b/c/d/zeros.bin", std::string(8 << 20, '\0')});
  addStudent("buried.tar.gz", buried);
  // A screenshot whose name no volume here takes (308 bytes), legal where
  // it was made; and a shader's folder of such a name.
  std::vector<Entry> longName = pairEntries("");
  longName.push_back({std::string(300, 's') + ".png", "x"});
  addStudent("long name.zip", longName);
  addStudent("long folder.zip", {{std::string(300, 'f') + "/shader.vert", kVert},
                                 {std::string(300, 'f') + "/shader.frag", kFrag}});
  addStudent("linked.zip",
             {{"shader.vert", kVert}, {"shader.frag", "", Entry::kSymlink, "/etc/passwd"}});
  // Saved as "Unicode" by a Windows editor.
  std::string utf16 = "\xFF\xFE";
  for (char c : kFrag) utf16 += std::string{c, '\0'};
  addStudent("utf16.zip", {{"shader.vert", kVert}, {"shader.frag", utf16}});
  std::string utf16Plain;
  for (char c : kFrag) utf16Plain += std::string{c, '\0'};
  addStudent("utf16 plain.zip", {{"shader.vert", kVert}, {"shader.frag", utf16Plain}});
  const std::string whole = temp.file("download.zip");
  writeArchive(whole, classEntries);

  Archive::Limits limits;
  limits.maxBytes = 1 << 20;
  limits.maxEntries = 40;
  limits.maxRatio = 10;
  limits.ratioAllowance = 64 << 10;
  std::string error;
  SubmissionFinder finder(temp.file("report"), limits);
  ASSERT_TRUE(finder.find({whole}, error)) << error;
  // The class is listed, no student's archive unpacked yet: nothing but
  // empty files of their names (and the run's own mark).
  EXPECT_LT(bytesUnder(unpackTmp), 1 << 10);
  // Each student unpacked on its own, as when graded: only what the
  // grader reads was written (no screenshot, no zeros).
  long long most = 0;
  for (Submission& s : finder.submissions) {
    ASSERT_TRUE(finder.unpack(s, error)) << s.name << ": " << error;
    if (fs::exists(s.unpackedInto)) most = std::max(most, bytesUnder(s.unpackedInto));
  }
  // The largest pair is a UTF-16 one.
  EXPECT_LE(most, (long long)(kVert.size() + 2 * kFrag.size() + 2));
  EXPECT_LT(bytesUnder(unpackTmp), 100 << 10);
  long long made = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(unpackTmp, ec), end; !ec && it != end; it.increment(ec))
    ++made;
  EXPECT_LT(made, 500);

  struct Expected {
    const char* name;
    const char* status;   // from reading its shaders; "" when usable
    const char* message;  // a part of the message
  } table[] = {
      {"deep", "bad-archive", "a path 30001 levels deep, deeper than the 32"},
      {"escape", "bad-archive", "paths that lead out of it (\"../escape.bin\""},
      {"buried", "bad-archive", "more than 10 times its own size"},
      {"long name", "", ""},
      {"long folder", "missing-files", "shader.vert is missing; shader.frag is missing"},
      {"linked", "missing-files", "shader.frag is a link in the archive, left out"},
      {"utf16", "compile-error", "shader.frag is UTF-16: save it as UTF-8"},
      {"utf16 plain", "compile-error", "shader.frag is UTF-16: save it as UTF-8"},
  };
  std::map<std::string, const Submission*> byName;
  for (const Submission& s : finder.submissions) byName[s.name] = &s;
  EXPECT_EQ(finder.submissions.size(), 10 + std::size(table));
  for (int i = 0; i < 10; ++i) {
    const Submission* s = byName["student" + std::to_string(i)];
    ASSERT_NE(s, nullptr) << i;
    std::string message, frag;
    EXPECT_EQ(copied(*s, message, frag), "") << s->name << ": " << message;
  }
  for (const Expected& e : table) {
    ASSERT_NE(byName[e.name], nullptr) << e.name;
    std::string message, frag;
    EXPECT_EQ(copied(*byName[e.name], message, frag), e.status) << e.name << ": " << message;
    EXPECT_NE(message.find(e.message), std::string::npos) << e.name << ": " << message;
  }
  std::map<std::string, std::string> notGraded;
  for (const NotGradedList::Entry& e : finder.notGraded.entries) notGraded[e.path] = e.reason;
  const std::string tooLong = "a name that cannot be placed on disk (File name too long), left out";
  EXPECT_EQ(notGraded[whole + "/download/long name.zip/" + std::string(300, 's') + ".png"],
            tooLong);
  EXPECT_EQ(
      notGraded[whole + "/download/long folder.zip/" + std::string(300, 'f') + "/shader.frag"],
      tooLong);
}

// A skipped entry of the class archive itself counts for its ratio.
TEST_F(SubmissionFinderTest, AClassArchiveStreamingWhatItSkipsIsRefused) {
  std::vector<Entry> entries = pairEntries("class/alice/");
  entries.push_back({"../escape.bin", std::string(8 << 20, '\0')});
  const std::string whole = temp.file("class.tar.gz");
  writeArchive(whole, entries);
  Archive::Limits limits;
  limits.maxRatio = 10;
  limits.ratioAllowance = 64 << 10;
  std::string error;
  SubmissionFinder finder(temp.file("report"), limits);
  ASSERT_TRUE(finder.find({whole}, error)) << error;
  ASSERT_EQ(finder.submissions.size(), 1u);
  EXPECT_EQ(finder.submissions[0].status, "bad-archive");
  EXPECT_NE(finder.submissions[0].message.find("more than 10 times"), std::string::npos)
      << finder.submissions[0].message;
}

// One student's work wrapped in folders is one submission named after what
// was handed in, whether a folder or an archive.
TEST_F(SubmissionFinderTest, OneStudentsShadersTwoLevelsDownAreOneSubmission) {
  fs::path given = fs::path(temp.path) / "alice-hw3";
  pair(given / "hw3" / "src");
  put(given / "readme.txt", "x");
  const std::string zip = temp.file("bob-hw3.zip");
  writeArchive(zip, pairEntries("bob/hw3/src/"));
  std::string error;
  SubmissionFinder finder(temp.file("report"));
  ASSERT_TRUE(finder.find({given.string(), zip}, error)) << error;
  ASSERT_EQ(finder.submissions.size(), 2u);
  EXPECT_EQ(finder.submissions[0].name, "alice-hw3");
  EXPECT_EQ(finder.submissions[1].name, "bob-hw3");
  for (const Submission& s : finder.submissions) {
    std::string message, frag;
    EXPECT_EQ(copied(s, message, frag), "") << s.name << ": " << message;
  }
}

// Unpacked in a process of its own: what it left out comes back, and an
// archive that takes longer than the deadline costs its student a status.
TEST_F(SubmissionFinderTest, ArchivesUnpackInAChildWithADeadline) {
  fs::path cls = fs::path(temp.path) / "class";
  fs::create_directories(cls);
  writeArchive((cls / "linked.zip").string(),
               {{"shader.vert", kVert}, {"shader.frag", "", Entry::kSymlink, "/etc/passwd"}});
  std::vector<Entry> slow = pairEntries("");
  slow.push_back({"a/b/c/d/zeros.bin", std::string(64 << 20, '\0')});
  writeArchive((cls / "slow.tar.gz").string(), slow);
  Archive::Limits limits;
  limits.maxRatio = 1 << 20;  // no bomb, merely slow
  for (double deadline : {300.0, 0.02}) {
    SubmissionFinder finder(temp.file("report"), limits);
    finder.unpacker = ArchiveChild(deadline, 0);
    std::string error;
    ASSERT_TRUE(finder.find({cls.string()}, error)) << error;
    ASSERT_TRUE(finder.unpackAll(error)) << error;
    ASSERT_EQ(finder.submissions.size(), 2u);
    std::string message, frag;
    const Submission& s = finder.submissions[1];
    if (deadline > 1) {
      EXPECT_EQ(copied(finder.submissions[0], message, frag), "missing-files");
      EXPECT_NE(message.find("shader.frag is a link in the archive, left out"), std::string::npos)
          << message;
      EXPECT_EQ(copied(s, message, frag), "") << message;
    } else {
      EXPECT_EQ(s.status, "bad-archive");
      EXPECT_NE(s.message.find("took longer than 0.02 s"), std::string::npos) << s.message;
    }
  }
}

// A tree deeper than the descriptors a process may hold is removed whole.
TEST(TreeRemoverTest, RemovesATreeDeeperThanTheDescriptorLimit) {
  TempFolder temp;
  const std::string top = temp.file("deep");
  ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 1100 && fd >= 0; ++i) {
    ASSERT_EQ(mkdirat(fd, "level", 0700), 0);
    int file = openat(fd, "file", O_WRONLY | O_CREAT, 0600);
    if (file >= 0) close(file);
    int next = openat(fd, "level", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  close(fd);
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit low = before;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  int error = 0;
  bool removed = TreeRemover::remove(top, &error);
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_TRUE(removed) << strerror(error);
  EXPECT_FALSE(fs::exists(top));
}

}  // namespace

// A course site's flat download is graded under each student's site name,
// in any script, composed or not; files that merely look flat are not
// taken for it where the folder is laid out otherwise.
TEST_F(SubmissionFinderTest, FlatDownloadNamesInAnyScriptAndOnlyInTheirOwnLayout) {
  fs::path flat = fs::path(temp.path) / "flat";
  const std::string prefixes[] = {
      "garc\xC3\xAD"
      "am\xC3\xA1"
      "ria",                                                       // NFC
      "nu\xCC\x83nezjose\xCC\x81",                                 // NFD: combining tilde and acute
      "\xD8\xB9\xD9\x84\xD9\x8A\xD8\xA3\xD8\xAD\xD9\x85\xD8\xAF",  // Arabic
      "\xF0\x9F\x98\x80smile",                                     // an emoji
      "leeann",
  };
  std::set<std::string> expected;
  for (size_t i = 0; i < std::size(prefixes); ++i) {
    const std::string id = std::to_string(30001 + i);
    const std::string prefix = prefixes[i] + "_" + id + "_77000" + std::to_string(i) + "_";
    put(flat / (prefix + "shader.vert"), kVert);
    put(flat / (prefix + "shader.frag"), kFrag);
    expected.insert(prefixes[i] + " (" + id + ")");
  }
  // A folder among them, a student's own, is one more row beside them.
  pair(flat / "extra");
  expected.insert("extra");
  // Students' archives named alike, and a teacher's list beside students'
  // folders: none of them is one flat student.
  fs::path archives = fs::path(temp.path) / "archives";
  fs::create_directories(archives);
  writeArchive((archives / "hw3_2024_1_alice.zip").string(), pairEntries(""));
  writeArchive((archives / "hw3_2024_2_bob.zip").string(), pairEntries(""));
  fs::path folders = fs::path(temp.path) / "folders";
  pair(folders / "alice");
  pair(folders / "bob");
  put(folders / "roster_2024_1_final.csv", "name,id\nalice,1\nbob,2\n");

  struct Case {
    fs::path folder;
    std::set<std::string> names;
    std::map<std::string, std::string> notGraded;
  } cases[] = {
      {flat, expected, {}},
      {archives, {"hw3_2024_1_alice", "hw3_2024_2_bob"}, {}},
      {folders,
       {"alice", "bob"},
       {{(folders / "roster_2024_1_final.csv").string(), "neither a folder nor an archive"}}},
  };
  for (const Case& c : cases) {
    SubmissionFinder finder(temp.file("report"));
    std::string error;
    ASSERT_TRUE(finder.find({c.folder.string()}, error)) << error;
    ASSERT_TRUE(finder.unpackAll(error)) << error;
    std::set<std::string> names;
    for (const Submission& s : finder.submissions) {
      names.insert(s.name);
      std::string message, frag;
      EXPECT_EQ(copied(s, message, frag), "") << s.name << ": " << message;
    }
    EXPECT_EQ(names, c.names) << c.folder;
    std::map<std::string, std::string> notGraded;
    for (const NotGradedList::Entry& e : finder.notGraded.entries) notGraded[e.path] = e.reason;
    EXPECT_EQ(notGraded, c.notGraded) << c.folder;
  }
}

// A course site's folder name too long for the disk once the site's suffix
// is added: the student is graded from a shorter folder, under the site's
// own name and id, whether the archive is read here or in a child.
TEST_F(SubmissionFinderTest, ASiteFolderNameTooLongForTheDiskIsGradedUnderItsOwnName) {
  std::string fullName =
      "Mar\xC3\xAD"
      "a";
  while (fullName.size() < 240)
    fullName +=
        " de la Cruz y Garc\xC3\xAD"
        "a";
  const std::string longFolder = fullName + "_30001_assignsubmission_file_/";
  // Two names alike up to past the part kept of their start.
  const std::string twin = fullName + " Jr_30002_assignsubmission_file_/";
  ASSERT_GT(longFolder.size(), 256u);
  std::vector<Entry> entries = pairEntries("site/" + longFolder);
  for (const Entry& e : pairEntries("site/" + twin)) entries.push_back(e);
  for (const Entry& e : pairEntries("site/Ann Lee_10235_assignsubmission_file_/"))
    entries.push_back(e);
  const std::string zip = temp.file("site.zip");
  writeArchive(zip, entries);
  for (bool inChild : {false, true}) {
    SubmissionFinder finder(temp.file("report"));
    if (inChild) finder.unpacker = ArchiveChild(60, 256 << 20);
    std::string error;
    ASSERT_TRUE(finder.find({zip}, error)) << error;
    ASSERT_TRUE(finder.unpackAll(error)) << error;
    std::map<std::string, const Submission*> byName;
    for (const Submission& s : finder.submissions) {
      byName[s.name] = &s;
      EXPECT_LE(s.resultFolder.size(), 255u);
      std::string message, frag;
      EXPECT_EQ(copied(s, message, frag), "") << s.name << ": " << message;
    }
    EXPECT_EQ(byName.size(), 3u);
    const std::string own = fullName + " (30001)", ownTwin = fullName + " Jr (30002)";
    ASSERT_TRUE(byName.count(own)) << inChild;
    ASSERT_TRUE(byName.count(ownTwin)) << inChild;
    EXPECT_EQ(byName[own]->siteId, "30001");
    EXPECT_EQ(byName[ownTwin]->siteId, "30002");
    EXPECT_NE(byName[own]->resultFolder, byName[ownTwin]->resultFolder);
    EXPECT_TRUE(finder.notGraded.entries.empty()) << finder.notGraded.entries[0].path;
  }
}
