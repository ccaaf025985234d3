/*
 * Checks how class reports are built from result folders: the wording of shares and grades, HTML
 * escaping, the class and submission pages, grades.csv, deductions, stale results, failed writes,
 * file modes and the platform results file. The fixture tests write result.json files into a fresh
 * folder, sometimes patch their text, and then call writeClassReports. Each call rebuilds the
 * reports from what is on disk, so a result changed between two calls shows in the next reports.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AtomicFile.h"
#include "HtmlText.h"
#include "PlatformResults.h"
#include "ReportText.h"
#include "ResultJson.h"
#include "Reports.h"
#include "ResultFixture.h"
#include "ResultSet.h"

namespace fs = std::filesystem;

namespace {

class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexel-grade-XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string read(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Returns the outcome as well as recording it, so a test can stop with ASSERT_TRUE before
  // reading files that were never written.
  bool writeReports() {
    std::string error;
    bool ok = writeClassReports(dir, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  std::string dir;
};

TEST(ReportTextTest, SharesReadAsPercentages) {
  struct Case {
    double share;
    const char* text;
  } cases[] = {{0, "0 %"},       {0.0123, "1.23 %"},    {1, "100 %"},
               {0.005, "0.5 %"}, {0.00001, "< 0.01 %"}, {0.00005, "0.01 %"},
               {NAN, "n/a"}};
  // Shares are fractions, so 0.0123 reads as 1.23 %. A share above zero but below 0.01 % reads as
  // "< 0.01 %", while 0.00005 already reads as 0.01 %, and NAN reads as n/a.
  for (const Case& c : cases) EXPECT_EQ(ReportText::percent(c.share), c.text) << c.share;
}

// A share over its limit never reads as the limit; the grade book's
// fractions keep six decimals and round up.
TEST(ReportTextTest, AFailureNeverReadsAsWithinTheLimit) {
  // With a limit, a share just over it keeps enough digits to read as above it, so 0.0050001 reads
  // as 0.50001 % rather than 0.5 %; a share at or under the limit, such as 0.00496, may round to
  // it.
  EXPECT_EQ(ReportText::percent(0.00504, 0.005), "0.504 %");
  EXPECT_EQ(ReportText::percent(0.0050001, 0.005), "0.50001 %");
  EXPECT_EQ(ReportText::percent(0.005, 0.005), "0.5 %");
  EXPECT_EQ(ReportText::percent(0.00496, 0.005), "0.5 %");
  EXPECT_EQ(ReportText::percent(0.6257758981904641, 0.005), "62.58 %");
  // share() gives the fraction for the grade book with at most six decimals, rounding up:
  // 0.0050000001 becomes 0.005001, trailing zeros are dropped, and NAN gives an empty cell.
  EXPECT_EQ(ReportText::share(0.6257758981904641), "0.625776");
  EXPECT_EQ(ReportText::share(0.005), "0.005");
  EXPECT_EQ(ReportText::share(0.0050000001), "0.005001");
  EXPECT_EQ(ReportText::share(0), "0");
  EXPECT_EQ(ReportText::share(NAN), "");
}

TEST(HtmlTextTest, FolderNamesBecomeOneSegmentOfText) {
  // Everything outside letters, digits and "-_.~" is percent-encoded, the slash included, so a
  // folder name stays one path segment; a letter outside ASCII becomes one escape for each of its
  // UTF-8 bytes.
  EXPECT_EQ(HtmlText::percentEncode("a b/c#d?e%f:g\"h'i<j&k"),
            "a%20b%2Fc%23d%3Fe%25f%3Ag%22h%27i%3Cj%26k");
  EXPECT_EQ(HtmlText::percentEncode("Zoë-1_x.png~"), "Zo%C3%AB-1_x.png~");
  // escape turns & into &amp; even when it already starts an entity, and writes a single quote as
  // &#39;.
  EXPECT_EQ(HtmlText::escape("<a href='x'>\"&amp;\"</a>"),
            "&lt;a href=&#39;x&#39;&gt;&quot;&amp;amp;&quot;&lt;/a&gt;");
}

TEST_F(ReportsTest, ReportsFollowTheResultFoldersAsABatchGoesOn) {
  FixtureResult failed;
  writeFixtureResult(dir, "bob", "bob", failed);
  ASSERT_TRUE(writeReports());
  EXPECT_NE(read("index.html").find(">bob</a>"), std::string::npos);
  std::string bobPage = read("bob/index.html");
  EXPECT_NE(bobPage.find("Sphere, view 1: passed"), std::string::npos);
  EXPECT_NE(bobPage.find("Cube, view 1: failed"), std::string::npos);

  // A folder still being graded has no result; one whose result is not
  // complete is named as unreadable and left out of the grades.
  fs::create_directories(dir + "/carol");
  FixtureResult passed;
  passed.status = "passed";
  writeFixtureResult(dir, "dave", "dave", passed);
  std::string incomplete = read("dave/result.json");
  // 16 is the length of "complete": true with its quotes, so the whole key and value are replaced.
  incomplete.replace(incomplete.find("\"complete\": true"), 16, "\"complete\": false");
  std::ofstream(dir + "/dave/result.json", std::ios::binary) << incomplete;
  writeFixtureResult(dir, "alice", "alice", passed);
  ASSERT_TRUE(writeReports());
  // Rows are sorted by name and end in CRLF; bob's 1 of 2 cases gives 2.5 of his 5 points.
  EXPECT_EQ(read("grades.csv"),
            "name,status,cases_passed,cases_total,worst_share,mean_share,worst_share_shape,"
            "worst_share_floor,seconds,points,score,message,finding,late,source\r\n"
            "alice,passed,2,2,0,0,0,0,1.25,5,5,,,no,/home/teacher/homework/alice\r\n"
            "bob,failed,1,2,0.007,0.0035,0.007,0.0035,1.25,5,2.5,cases failed: the highlight "
            "differs,,no,/home/teacher/homework/bob\r\n");
  std::string index = read("index.html");
  EXPECT_LT(index.find(">alice</a>"), index.find(">bob</a>"));
  EXPECT_NE(index.find("left out: dave."), std::string::npos);
  EXPECT_EQ(index.find("carol"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir + "/dave/index.html"));

  // Graded again (say with --force): the page follows the new result.
  FixtureResult fixed;
  fixed.status = "passed";
  writeFixtureResult(dir, "bob", "bob", fixed);
  ASSERT_TRUE(writeReports());
  EXPECT_EQ(read("bob/index.html").find("Cube, view 1: failed"), std::string::npos);
  EXPECT_NE(read("grades.csv").find("bob,passed,2,2"), std::string::npos);

  // Nothing half-written is left behind.
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// The cases file's "deduct": a failed result whose findings are all narrow
// and priced scores its points less theirs, and every report says why.
TEST_F(ReportsTest, DeductionsGivePartialCreditWithTheReason) {
  FixtureResult failed;
  failed.finding = "spot cone";
  writeFixtureResult(dir, "bob", "bob", failed);
  // As a run with deduct = { "spot cone" = 1, "specular" = 0.5 } records it.
  std::string json = read("bob/result.json");
  const std::string points = "\"case_points\": ";
  ASSERT_NE(json.find(points), std::string::npos);
  // The deduct table is inserted just before case_points, inside the same object; from 5 points,
  // deductions of 1 and 0.5 leave 3.5.
  json.insert(json.find(points), "\"deduct\": {\"spot cone\": 1, \"specular\": 0.5},\n    ");
  std::ofstream(dir + "/bob/result.json", std::ios::binary) << json;
  ASSERT_TRUE(writeReports());
  EXPECT_NE(read("grades.csv").find(",5,3.5,\"cases failed: the highlight differs (partial "
                                    "credit: deducted 1 for spot cone, 0.5 for specular)\",spot "
                                    "cone,"),
            std::string::npos)
      << read("grades.csv");
  EXPECT_NE(read("index.html").find("deducted 1 for spot cone, 0.5 for specular"),
            std::string::npos);
  EXPECT_NE(read("bob/index.html").find("Partial credit: 3.5 of 5 points (deducted 1 for spot "
                                        "cone, 0.5 for specular)."),
            std::string::npos);
  EXPECT_NE(
      read("bob/index.html").find("(the light&#39;s specular colour without the material&#39;s)"),
      std::string::npos);
  GradeResult result;
  std::string error;
  ASSERT_TRUE(ResultJson::readFile(dir + "/bob/result.json", result, error)) << error;
  // The platform results, built from the result read back from disk, give the same partial score
  // and the same reason.
  const std::string platform = platformResults(result, -1);
  EXPECT_NE(platform.find("\"score\": 3.5"), std::string::npos) << platform;
  EXPECT_NE(platform.find("Partial credit: 3.5 of 5 points"), std::string::npos) << platform;

  // A finding the table does not price: the passed case's points, as before.
  const std::string priced = "\"specular\": 0.5";
  // Once the table no longer prices specular, the failure gets no partial credit, and bob's score
  // falls back to 2.5, the points of his one passed case.
  json.replace(json.find(priced), priced.size(), "\"ambient\": 0.5");
  std::ofstream(dir + "/bob/result.json", std::ios::binary) << json;
  ASSERT_TRUE(writeReports());
  EXPECT_NE(read("grades.csv").find(",5,2.5,cases failed: the highlight differs,spot cone,"),
            std::string::npos)
      << read("grades.csv");
}

// After an interrupted run, a result older than the files it was graded
// from may no longer stand: the class page says so until a run confirms
// it or grades it again.
TEST_F(ReportsTest, ResultOlderThanItsFilesIsMarkedStale) {
  FixtureResult passed;
  passed.status = "passed";
  writeFixtureResult(dir, "ann", "ann", passed);
  // The result's source now points at handedIn, so the files there are what its time is compared
  // with.
  const std::string handedIn = dir + "/handed-in/ann", result = dir + "/ann/result.json";
  fs::create_directories(handedIn);
  std::string json = read("ann/result.json");
  const std::string fixturePath = "/home/teacher/homework/ann";
  json.replace(json.find(fixturePath), fixturePath.size(), handedIn);
  std::ofstream(result, std::ios::binary) << json;
  std::ofstream(handedIn + "/shader.frag") << "void main() {}\n";
  // Graded a minute before the file was saved.
  struct timespec times[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, result.c_str(), times, 0), 0);
  ASSERT_TRUE(writeReports());
  EXPECT_NE(read("index.html").find("stale: its files changed after this grade"),
            std::string::npos);

  // confirm accepts the result as it stands, so the next reports no longer mark it stale.
  ResultSet::confirm(result);
  ASSERT_TRUE(writeReports());
  EXPECT_EQ(read("index.html").find("stale:"), std::string::npos);
}

TEST_F(ReportsTest, SubmissionPageOpensWithItsWorstCase) {
  FixtureResult failed;
  failed.shapes = {"Sphere", "Cube", "Torus", "Teapot"};
  // The last of the four shapes fails worst, so the page must open with Teapot and keep the other
  // three in their own order.
  failed.maxShare = 0.008;  // shares grow case by case: the last is the worst
  writeFixtureResult(dir, "bob", "bob", failed);
  ASSERT_TRUE(writeReports());
  std::string page = read("bob/index.html");
  size_t teapot = page.find("<h2 class=\"failed\">Teapot"),
         sphere = page.find("<h2 class=\"passed\">Sphere"),
         cube = page.find("<h2 class=\"passed\">Cube"),
         torus = page.find("<h2 class=\"failed\">Torus");
  ASSERT_NE(torus, std::string::npos) << page;
  EXPECT_LT(teapot, sphere);
  EXPECT_LT(sphere, cube);
  EXPECT_LT(cube, torus);
}

TEST_F(ReportsTest, AFileThatCannotBeWrittenIsReportedAndLeavesNoTrace) {
  std::string error;
  EXPECT_FALSE(writeClassReports(dir + "/absent", error));
  EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;

  // "index.html" taken by a folder: the rename cannot replace it.
  fs::create_directories(dir + "/index.html/keep");
  writeFixtureResult(dir, "bob", "bob", FixtureResult());
  EXPECT_FALSE(writeClassReports(dir, error));
  EXPECT_NE(error.find("index.html"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(dir + "/index.html/keep"));
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST_F(ReportsTest, ReplacedFilesAreReadableByOthers) {
  std::string error;
  std::ofstream(dir + "/grades.csv") << "old";
  // The umask is set to 022 only around the write and restored before any assertion can return
  // early; the replaced file must end up with mode 0644.
  mode_t old = umask(022);
  bool ok = writeFileAtomically(dir + "/grades.csv", "new", error);
  umask(old);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(read("grades.csv"), "new");
  struct stat st;
  ASSERT_EQ(stat((dir + "/grades.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ReportsTest, PlatformResultsNeedACompleteResult) {
  std::string error;
  // A missing result and one whose complete flag is false are both refused, and neither leaves
  // out.json behind.
  EXPECT_FALSE(writePlatformResults(dir + "/none.json", 100, dir + "/out.json", error));
  EXPECT_NE(error.find("none.json"), std::string::npos);
  std::ofstream(dir + "/partial.json") << "{\"format\": 1, \"complete\": false}";
  EXPECT_FALSE(writePlatformResults(dir + "/partial.json", 100, dir + "/out.json", error));
  EXPECT_NE(error.find("not complete"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir + "/out.json"));
}

}  // namespace
