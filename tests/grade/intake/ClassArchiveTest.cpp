// Class archives and students' archives at their hard spots, as the finder
// meets them on disk: archives cut short, archives inside archives, an
// archive larger than the grader unpacks, entries with no name of their
// own, and unpacking stopped from outside. Every fixture is made here.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../draw/TempFolder.h"
#include "ArchiveChild.h"
#include "NotGradedList.h"
#include "SubmissionFinder.h"

namespace fs = std::filesystem;

namespace {

const std::string kVert = "void main() { gl_Position = ftransform(); }\n";
const std::string kFrag = "void main() { gl_FragColor = vec4(1.0); }\n";

struct Entry {
  std::string name, content;
  bool folder = false;
  long long zeros = 0;  // after `content`, without holding them in memory
};

std::vector<Entry> pairIn(const std::string& folder) {
  return {{folder + "shader.vert", kVert}, {folder + "shader.frag", kFrag}};
}

// Bytes that do not compress, as a screenshot's.
std::string noise(size_t size, unsigned state = 12345) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = char(state >> 24);
  }
  return bytes;
}

void put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

int appendTo(struct archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return int(size);
}

la_ssize_t writeTo(struct archive* a, void* out, const void* data, size_t size) {
  return appendTo(a, out, data, size);
}

// An archive as libarchive writes it, by its name's ending. `stored`: a
// zip's entries are stored, not deflated, as the zip tool stores the zips
// it is given.
std::string archiveOf(const std::string& name, const std::vector<Entry>& entries,
                      bool stored = false) {
  std::string bytes;
  struct archive* writer = archive_write_new();
  const bool zip = name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0;
  if (zip) {
    archive_write_set_format_zip(writer);
    if (stored) archive_write_set_format_option(writer, "zip", "compression", "store");
  } else {
    archive_write_set_format_pax_restricted(writer);
    if (name.compare(name.size() - 3, 3, ".gz") == 0) archive_write_add_filter_gzip(writer);
  }
  archive_write_set_bytes_in_last_block(writer, 1);
  archive_write_open(writer, &bytes, nullptr, writeTo, nullptr);
  for (const Entry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_mtime(entry, 1700000000, 0);
    archive_entry_set_filetype(entry, e.folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, e.folder ? 0755 : 0644);
    if (!e.folder) archive_entry_set_size(entry, la_int64_t(e.content.size()) + e.zeros);
    EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK)
        << e.name << ": " << archive_error_string(writer);
    for (size_t at = 0; at < e.content.size(); at += 1 << 20) {
      size_t n = std::min<size_t>(1 << 20, e.content.size() - at);
      EXPECT_EQ(archive_write_data(writer, e.content.data() + at, n), la_ssize_t(n));
    }
    const std::string zeros(1 << 20, '\0');
    for (long long left = e.zeros; left > 0; left -= 1 << 20) {
      size_t n = size_t(std::min<long long>(left, 1 << 20));
      EXPECT_EQ(archive_write_data(writer, zeros.data(), n), la_ssize_t(n));
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return bytes;
}

// A plain tar header (ustar) for a file of `size` bytes.
std::string tarHeader(const std::string& name, long long size) {
  std::string header(512, '\0');
  header.replace(0, name.size(), name);
  auto octal = [&](size_t at, size_t width, long long value) {
    char text[32];
    snprintf(text, sizeof text, "%0*llo", int(width - 1), value);
    header.replace(at, width - 1, text);
  };
  octal(100, 8, 0644);
  octal(108, 8, 0);
  octal(116, 8, 0);
  octal(124, 12, size);
  octal(136, 12, 1700000000);
  header[156] = '0';
  header.replace(257, 6, std::string("ustar\0", 6));
  header.replace(263, 2, "00");
  header.replace(148, 8, "        ");
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  char text[16];
  snprintf(text, sizeof text, "%06o", sum);
  header.replace(148, 7, std::string(text, 7));
  return header;
}

std::string tarFile(const std::string& name, const std::string& content) {
  std::string bytes = tarHeader(name, (long long)content.size()) + content;
  bytes.resize((bytes.size() + 511) / 512 * 512, '\0');
  return bytes;
}

// `bytes` as one gzip member. Members follow one another in a gzip file,
// which reads as their contents one after the other: a member of zeros
// repeated gives a stream of any length from a small file.
std::string gzipMember(const std::string& bytes) {
  std::string out;
  struct archive* writer = archive_write_new();
  archive_write_set_format_raw(writer);
  archive_write_add_filter_gzip(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  archive_write_open(writer, &out, nullptr, writeTo, nullptr);
  struct archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, la_int64_t(bytes.size()));
  archive_write_header(writer, entry);
  for (size_t at = 0; at < bytes.size(); at += 1 << 20)
    archive_write_data(writer, bytes.data() + at, std::min<size_t>(1 << 20, bytes.size() - at));
  archive_entry_free(entry);
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

// What copying a submission's shaders gives: "" for usable files.
std::string copied(const Submission& s, std::string& message) {
  TempFolder work;
  std::string status;
  message.clear();
  if (!s.copyShaders(work.path, status, message)) return status;
  return "";
}

// Copies of archives left under `folder` (none once their students are done).
std::vector<std::string> copiesUnder(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().find(".archive") != std::string::npos)
      found.push_back(it->path().string());
  return found;
}

class ClassArchiveTest : public ::testing::Test {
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

  // Finds `paths` and unpacks every submission as a run grading it does,
  // each in a process of its own; the statuses by name ("" for usable).
  std::map<std::string, std::string> grade(SubmissionFinder& finder,
                                           const std::vector<std::string>& paths,
                                           std::map<std::string, std::string>* messages = nullptr) {
    std::string error;
    EXPECT_TRUE(finder.find(paths, error)) << error;
    std::map<std::string, std::string> statuses;
    for (Submission& s : finder.submissions) {
      EXPECT_TRUE(finder.unpack(s, error)) << s.name << ": " << error;
      std::string message;
      statuses[s.name] = copied(s, message);
      if (messages) (*messages)[s.name] = message;
      finder.release(s);
    }
    return statuses;
  }

  TempFolder temp;
  std::string unpackTmp, previousTmp;
  bool hadTmp = false;
};

// An entry named "." is written nowhere, yet what it holds is read and
// counted: a student's archive or a class archive that hides its bulk in
// one is the bomb it is.
TEST_F(ClassArchiveTest, AnEntryNamedDotIsCountedLikeAnyOther) {
  std::vector<Entry> dot = pairIn("");
  dot.insert(dot.begin(), {".", std::string(16 << 20, '\0')});
  const std::string student = archiveOf("dot.tar.gz", dot);
  Archive::Limits limits;
  limits.maxRatio = 10;
  limits.ratioAllowance = 64 << 10;
  struct Case {
    const char* what;
    std::vector<Entry> classEntries;
    std::map<std::string, std::string> statuses;
  } cases[] = {
      {"in a student's archive",
       {{"class/dot.tar.gz", student}, {"class/alice.zip", archiveOf("alice.zip", pairIn("hw3/"))}},
       {{"alice", ""}, {"dot", "bad-archive"}}},
      {"in the class archive",
       {{".", std::string(16 << 20, '\0')},
        {"class/alice/shader.vert", kVert},
        {"class/alice/shader.frag", kFrag},
        {"class/bob/shader.vert", kVert},
        {"class/bob/shader.frag", kFrag}},
       {{"class", "bad-archive"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = temp.file(std::string("class ") + c.what + ".tar.gz");
    put(whole, archiveOf(whole, c.classEntries));
    SubmissionFinder finder(temp.file("report"), limits);
    finder.unpacker = ArchiveChild(3, 0);
    std::map<std::string, std::string> messages;
    std::map<std::string, std::string> statuses = grade(finder, {whole}, &messages);
    std::map<std::string, std::string> expected = c.statuses;
    if (expected.count("class"))
      expected = {{fs::path(whole).stem().stem().string(), "bad-archive"}};
    EXPECT_EQ(statuses, expected);
    for (const auto& [name, status] : statuses) {
      if (status == "bad-archive") {
        EXPECT_NE(messages[name].find("more than 10 times"), std::string::npos) << messages[name];
      }
    }
  }
}

// A .tar.gz of the shaders and then `gigabytes` GiB of zeros, deeper than
// the grader looks: a few MB that take seconds to read through.
std::string slowStudent(int gigabytes) {
  std::string bytes = gzipMember(tarFile("shader.vert", kVert) + tarFile("shader.frag", kFrag));
  const std::string zeros = gzipMember(std::string(64 << 20, '\0'));
  for (int k = 0; k < gigabytes; ++k) {
    bytes += gzipMember(tarHeader("a/b/c/d/zeros" + std::to_string(k), 1LL << 30));
    for (int i = 0; i < 16; ++i) bytes += zeros;
  }
  return bytes + gzipMember(std::string(1024, '\0'));
}

// Each student's archive in a class compressed as a whole is unpacked on
// its own, with its own deadline: one that stalls costs its own row, and
// the others are graded. Its copy goes when its student is done.
TEST_F(ClassArchiveTest, EachStudentInACompressedClassHasItsOwnDeadline) {
  const std::string whole = temp.file("class.tar.gz");
  put(whole, archiveOf(whole, {{"class/alice.zip", archiveOf("alice.zip", pairIn("hw3/"))},
                               {"class/slow.tar.gz", slowStudent(16)},
                               {"class/bob.tar.gz", archiveOf("bob.tar.gz", pairIn(""))}}));
  Archive::Limits limits;
  limits.maxRatio = 1 << 20;  // no bomb, merely slow
  SubmissionFinder finder(temp.file("report"), limits);
  finder.unpacker = ArchiveChild(3, 0);
  std::map<std::string, std::string> messages;
  std::map<std::string, std::string> statuses = grade(finder, {whole}, &messages);
  EXPECT_EQ(statuses, (std::map<std::string, std::string>{
                          {"alice", ""}, {"bob", ""}, {"slow", "bad-archive"}}));
  EXPECT_NE(messages["slow"].find("took longer than 3 s"), std::string::npos) << messages["slow"];
  EXPECT_EQ(copiesUnder(unpackTmp), std::vector<std::string>{});
}

// A student's archive larger than the 512 MB the grader unpacks of one,
// made mostly of what the grader never reads, is the same student in a
// class folder, in a class .tar.gz and in a class zip: graded.
TEST_F(ClassArchiveTest, AStudentsArchiveOverTheUnpackLimitIsTheSameInAClassArchive) {
  const long long bulk = (513LL << 20);
  const std::string head = tarFile("hw3/shader.vert", kVert) + tarFile("hw3/shader.frag", kFrag) +
                           tarHeader("hw3/a/b/c/zeros.bin", bulk);
  const long long bigSize = (long long)head.size() + bulk + 1024;
  const std::string alice = archiveOf("alice.zip", pairIn("alice/"));
  // In a folder, as a sparse file.
  const fs::path folder = fs::path(temp.path) / "folder";
  put((folder / "alice.zip").string(), alice);
  put((folder / "big.tar").string(), head);
  fs::resize_file(folder / "big.tar", std::uintmax_t(bigSize));
  // In a .tar.gz, as gzip members: 8 of 64 MB of zeros each, then the rest.
  const std::string tgz = temp.file("class.tar.gz");
  std::string bytes =
      gzipMember(tarFile("class/alice.zip", alice) + tarHeader("class/big.tar", bigSize) + head);
  const std::string zeros = gzipMember(std::string(64 << 20, '\0'));
  for (int i = 0; i < 8; ++i) bytes += zeros;
  put(tgz, bytes + gzipMember(std::string((1 << 20) + 1024 + 1024, '\0')));
  // In a zip, deflated.
  const std::string zip = temp.file("class.zip");
  put(zip,
      archiveOf(zip, {{"class/alice.zip", alice}, {"class/big.tar", head, false, bulk + 1024}}));

  Archive::Limits limits;
  limits.maxRatio = 1 << 20;  // the class archives are nearly all zeros
  for (const std::string& given : {folder.string(), tgz, zip}) {
    SCOPED_TRACE(given);
    SubmissionFinder finder(temp.file("report"), limits);
    finder.unpacker = ArchiveChild(300, 0);
    std::map<std::string, std::string> messages;
    EXPECT_EQ(grade(finder, {given}, &messages),
              (std::map<std::string, std::string>{{"alice", ""}, {"big", ""}}))
        << messages["big"];
    EXPECT_EQ(copiesUnder(unpackTmp), std::vector<std::string>{});
  }
}

// The processes this test started (the unpacker), by their ids.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    for (pid_t pid; in >> pid;) found.push_back(pid);
  }
  return found;
}

// An unpacker killed while it copies a student's archive out of a class
// zip leaves no copy behind: the copy goes with its student, not with the
// run.
TEST_F(ClassArchiveTest, AKilledUnpackerLeavesNoCopy) {
  // A screenshot too large to be copied in memory, then a GB of zeros
  // that keeps the copy in use for a second or so.
  std::string alice = gzipMember(tarFile("shader.vert", kVert) + tarFile("shader.frag", kFrag) +
                                 tarFile("screenshot.png", noise(24 << 20)) +
                                 tarHeader("a/b/c/d/zeros", 1LL << 30));
  const std::string zeros = gzipMember(std::string(64 << 20, '\0'));
  for (int i = 0; i < 16; ++i) alice += zeros;
  alice += gzipMember(std::string(1024, '\0'));
  const std::string whole = temp.file("class.zip");
  put(whole, archiveOf(whole, {{"class/alice.tar.gz", alice},
                               {"class/bob.zip", archiveOf("bob.zip", pairIn(""))}}));
  SubmissionFinder finder(temp.file("report"));
  finder.unpacker = ArchiveChild(300, 0);
  std::string error;
  ASSERT_TRUE(finder.find({whole}, error)) << error;
  ASSERT_EQ(finder.submissions.size(), 2u);
  // Stopped from outside while it works through the zeros, whether its
  // copy is on disk at that moment or already unlinked: watching for the
  // copy itself races with a copy that is removed as soon as it is open.
  std::atomic<bool> done{false}, killed{false};
  std::thread killer([&]() {
    double running = 0;
    while (!done && !killed) {
      if (!children().empty() && (running += 0.001) >= 0.3)
        for (pid_t pid : children()) killed = kill(pid, SIGKILL) == 0 || killed;
      usleep(1000);
    }
  });
  EXPECT_FALSE(finder.unpack(finder.submissions[0], error));
  done = true;
  killer.join();
  ASSERT_TRUE(killed) << "the unpacker ended before it could be stopped";
  EXPECT_NE(error.find("the process unpacking the archive failed"), std::string::npos) << error;
  EXPECT_EQ(copiesUnder(unpackTmp), std::vector<std::string>{});
}

// A class archive cut short, as an interrupted download leaves it: every
// student read whole before the cut is graded, the one it cut through is
// named, none is graded from a part of its files, and the archive is
// called damaged in words.
TEST_F(ClassArchiveTest, AClassArchiveCutShortGradesEveryCompleteStudent) {
  const char* const names[] = {"alice", "bob", "carl", "dave", "erin"};
  std::vector<Entry> zips, folders, large;
  for (const char* name : names) {
    // A screenshot beside the shaders, so each student takes some room.
    std::vector<Entry> own = pairIn(std::string(name) + "/");
    own.push_back({std::string(name) + "/screenshot.png", noise(8 << 10, unsigned(name[0]))});
    zips.push_back({std::string("class/") + name + ".zip", archiveOf("own.zip", own, true)});
    for (Entry& e : own) e.name = "class/" + e.name;
    folders.insert(folders.end(), own.begin(), own.end());
    // A gzip stream is read 64 KB at a time: what a cut leaves readable
    // ends a block before it.
    own.back().content = noise(100 << 10, unsigned(name[0]));
    large.insert(large.end(), own.begin(), own.end());
  }
  // Where a cut leaves "carl" (or "dave") half read: in the middle of his
  // stored zip, or just past the name of his fragment shader.
  const std::string stored = archiveOf("class.zip", zips, true);
  const std::string deflated = archiveOf("class.zip", folders);
  const std::string tgz = archiveOf("class.tar.gz", large);
  // A course site's flat download: each student's files by a prefix.
  std::vector<Entry> flat;
  for (const char* name :
       {"garciamaria_30001_770001_", "leejin_30002_770002_", "smithjohn_30003_770003_"})
    for (const Entry& e : pairIn(std::string("class/") + name)) flat.push_back(e);
  flat[3].content = noise(4 << 10);  // leejin's fragment shader, cut through
  const std::string flatZip = archiveOf("class.zip", flat);
  const size_t leeHeader = flatZip.find("class/leejin_30002_770002_shader.frag") - 30;
  const size_t inLee = leeHeader + 30 + (unsigned char)flatZip[leeHeader + 26] +
                       (unsigned char)flatZip[leeHeader + 28] + 100;
  const std::string carl = zips[2].content;
  const size_t inCarl = stored.find(carl) + carl.size() / 2;
  // A zip entry's local header: 30 bytes, the name, the extra fields.
  const size_t daveHeader = deflated.find("class/dave/shader.frag") - 30;
  const size_t inDave = daveHeader + 30 + (unsigned char)deflated[daveHeader + 26] +
                        (unsigned char)deflated[daveHeader + 28] + 10;
  ASSERT_NE(stored.find(carl), std::string::npos);
  struct Case {
    std::string file, bytes;
    std::map<std::string, std::string> statuses;
    std::string unread;  // the entry named as cut through, or cut after
    std::string why;
  } cases[] = {
      {"stored.zip",
       stored.substr(0, inCarl),
       {{"alice", ""}, {"bob", ""}},
       "class/carl.zip",
       "damaged here (cut short, or corrupted): carl's work could not be read whole"},
      {"deflated.zip",
       deflated.substr(0, inDave),
       {{"alice", ""}, {"bob", ""}, {"carl", ""}},
       "class/dave/shader.frag",
       "damaged here (cut short, or corrupted): dave's work could not be read whole"},
      // Cut in the header of dave's second file: his first was read whole.
      {"header.zip",
       deflated.substr(0, daveHeader + 34),
       {{"alice", ""}, {"bob", ""}, {"carl", ""}},
       "class/dave/shader.vert",
       "damaged just after this (cut short, or corrupted): dave's work may go on beyond it"},
      {"flat.zip",
       flatZip.substr(0, inLee),
       {{"garciamaria (30001)", ""}},
       "class/leejin_30002_770002_shader.frag",
       "damaged here (cut short, or corrupted): leejin (30002)'s work could not be read whole"},
      {"cut.tar.gz", tgz.substr(0, tgz.size() * 3 / 5), {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string whole = temp.file(c.file);
    put(whole, c.bytes);
    SubmissionFinder finder(temp.file("report"));
    finder.unpacker = ArchiveChild(300, 0);
    std::map<std::string, std::string> messages;
    std::map<std::string, std::string> statuses = grade(finder, {whole}, &messages);
    EXPECT_TRUE(finder.damagedArchive);
    std::map<std::string, std::string> notGraded;
    for (const NotGradedList::Entry& e : finder.notGraded.entries) notGraded[e.path] = e.reason;
    EXPECT_NE(notGraded[whole].find("is damaged (cut short, or corrupted)"), std::string::npos)
        << notGraded[whole];
    if (!c.unread.empty()) {
      EXPECT_EQ(statuses, c.statuses);
      const std::string& why = notGraded[whole + "/" + c.unread];
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    } else {
      // Wherever the cut fell, those graded are whole.
      EXPECT_GE(statuses.size(), 1u);
      for (const auto& [name, status] : statuses) EXPECT_EQ(status, "") << name << messages[name];
    }
    for (const auto& [path, reason] : notGraded)
      EXPECT_EQ(reason.find("failed ("), std::string::npos) << path << ": " << reason;
  }
  // A student's own archive cut short, in a class folder: refused as
  // damaged, in those words.
  const fs::path folder = fs::path(temp.path) / "class";
  put((folder / "alice.zip").string(), zips[0].content);
  const std::string deflatedCarl = archiveOf("carl.zip", folders);
  put((folder / "carl.zip").string(), deflatedCarl.substr(0, deflatedCarl.size() / 2));
  SubmissionFinder finder(temp.file("report"));
  std::map<std::string, std::string> messages;
  EXPECT_EQ(grade(finder, {folder.string()}, &messages),
            (std::map<std::string, std::string>{{"alice", ""}, {"carl", "bad-archive"}}));
  EXPECT_NE(
      messages["carl"].find("the archive cannot be read: it is damaged (cut short, or corrupted)"),
      std::string::npos)
      << messages["carl"];
  EXPECT_EQ(messages["carl"].find("failed ("), std::string::npos) << messages["carl"];
  EXPECT_FALSE(finder.damagedArchive);
}

// Archives inside a student's archive are opened, three deep, each into a
// folder of its name, within the limits of the student's archive.
TEST_F(ClassArchiveTest, ArchivesInsideAStudentsArchiveAreOpened) {
  auto nest = [](int levels, std::vector<Entry> inside) {
    for (int level = levels; level >= 1; --level) {
      const std::string name = "level" + std::to_string(level) + ".zip";
      inside = {{name, archiveOf(name, inside)}};
    }
    return inside;
  };
  std::vector<Entry> backup = pairIn("");
  backup.push_back({"old.zip", archiveOf("old.zip", {{"shader.frag", "broken"}})});
  std::vector<Entry> junk = pairIn("");
  junk.push_back({"notes.zip", "not an archive"});
  std::vector<Entry> cut = pairIn("hw3/");
  cut.push_back({"hw3/screenshot.png", noise(8 << 10)});
  const std::string cutZip = archiveOf("hw3.zip", cut);
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* status;
    const char* message;
  } cases[] = {
      {"zip in a zip", {{"hw3.zip", archiveOf("hw3.zip", pairIn("hw3/"))}}, "", ""},
      // Too large to be taken out of a class archive in memory.
      {"large",
       {{"screenshot.png", noise(17 << 20)}, {"hw3.zip", archiveOf("hw3.zip", pairIn("hw3/"))}},
       "",
       ""},
      {"wrapped", {{"bob/hw3.zip", archiveOf("hw3.zip", pairIn("hw3/"))}}, "", ""},
      {"three deep", nest(3, pairIn("")), "", ""},
      {"four deep", nest(4, pairIn("")), "missing-files", "shader.vert is missing"},
      {"an old version beside", backup, "", ""},
      {"not an archive after all", junk, "", ""},
      {"a bomb inside",
       {{"inner.tar.gz",
         archiveOf("inner.tar.gz", {{"a/b/c/d/zeros", std::string(8 << 20, '\0')}})}},
       "bad-archive",
       "more than 10 times its own size"},
      {"damaged inside",
       {{"hw3.zip", cutZip.substr(0, cutZip.size() / 2)}},
       "bad-archive",
       "hw3.zip inside it is damaged (cut short, or corrupted)"},
  };
  // In a class folder, and in a class zip: each taken out of it first.
  const fs::path folder = fs::path(temp.path) / "class";
  std::vector<Entry> students;
  for (const Case& c : cases) {
    const std::string name = std::string(c.name) + ".zip";
    students.push_back({"class/" + name, archiveOf("x.zip", c.entries)});
    put((folder / name).string(), students.back().content);
  }
  const std::string zip = temp.file("class.zip");
  put(zip, archiveOf(zip, students));
  Archive::Limits limits;
  limits.maxRatio = 10;
  limits.ratioAllowance = 64 << 10;
  for (const std::string& given : {folder.string(), zip}) {
    SCOPED_TRACE(given);
    SubmissionFinder finder(temp.file("report"), limits);
    finder.unpacker = ArchiveChild(300, 0);
    std::map<std::string, std::string> messages;
    std::map<std::string, std::string> statuses = grade(finder, {given}, &messages);
    for (const Case& c : cases) {
      EXPECT_EQ(statuses[c.name], c.status) << c.name << ": " << messages[c.name];
      EXPECT_NE(messages[c.name].find(c.message), std::string::npos)
          << c.name << ": " << messages[c.name];
    }
    std::map<std::string, std::string> notGraded;
    for (const NotGradedList::Entry& e : finder.notGraded.entries) notGraded[e.path] = e.reason;
    const std::string junk = given + (given == zip ? "/class" : "");
    EXPECT_EQ(notGraded[junk + "/not an archive after all.zip/notes.zip"],
              "an archive that cannot be read, left out");
    EXPECT_EQ(copiesUnder(unpackTmp), std::vector<std::string>{});
  }
}

}  // namespace
