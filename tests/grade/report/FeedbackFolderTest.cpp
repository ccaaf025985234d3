#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "ClassRoll.h"
#include "FeedbackFolder.h"
#include "Reports.h"
#include "ResultFixture.h"

namespace fs = std::filesystem;

namespace {

class FeedbackFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexel-feedback-XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir); }

  void writeReports() {
    std::string error;
    EXPECT_TRUE(writeClassReports(dir, error)) << error;
  }
  fs::path feedback(const std::string& name) const { return fs::path(dir) / "feedback" / name; }

  std::string dir;
};

}  // namespace

// The site's own name for the student's hand-in, whatever form the download
// took; anything the site did not name (or whose id is not the student's)
// is a plain class's student, by result folder.
TEST(FeedbackEntryTest, EachSiteGetsItsOwnNamesBack) {
  struct Case {
    const char* path;
    const char* siteId;
    const char* entry;
    bool singleFile;
  } cases[] = {
      {"/c/Ann Lee_101_assignsubmission_file_", "101", "Ann Lee_101_assignsubmission_file_", false},
      {"/c/Ann Lee_101_assignsubmission_file_shader.frag", "101",
       "Ann Lee_101_assignsubmission_file_", false},
      {"/c/Ann Lee_101_assignsubmission_file_/work.zip", "101",
       "Ann Lee_101_assignsubmission_file_", false},
      {"/c/Team 4-Ann Lee_101_assignsubmission_file_", "101",
       "Team 4-Ann Lee_101_assignsubmission_file_", false},
      {"/c/Participant_5550_assignsubmission_file_", "5550",
       "Participant_5550_assignsubmission_file_", false},
      {"/c/class.zip/Ann Lee_101_assignsubmission_file_", "101",
       "Ann Lee_101_assignsubmission_file_", false},
      {"/c/leeann_201_9001_shader.frag", "201", "leeann_201_9001_feedback.html", true},
      {"/c/leeann_LATE_201_9001_shader-1.frag", "201", "leeann_LATE_201_9001_feedback.html", true},
      {"/c/Ann Lee_101_assignsubmission_file_", "999", "result folder", false},
      {"/c/leeann_201_9001_shader.frag", "", "result folder", false},
      {"/home/t/ann", "", "result folder", false},
  };
  for (const Case& c : cases) {
    GradedSubmission s{"result folder", {}};
    s.result.path = c.path;
    s.result.siteId = c.siteId;
    FeedbackFolder::Entry entry = FeedbackFolder::entryFor(s);
    EXPECT_EQ(entry.name, c.entry) << c.path;
    EXPECT_EQ(entry.singleFile, c.singleFile) << c.path;
  }
}

// The folder follows the class: a student no longer in it loses the
// entry, one graded again gets a new one, one unchanged keeps it as it was;
// files being written by another part of the run are left alone.
TEST_F(FeedbackFolderTest, FollowsTheClassAsItIsGradedAgain) {
  FixtureResult passed;
  passed.status = "passed";
  writeFixtureResult(dir, "ann", "ann", passed);
  writeFixtureResult(dir, "bob", "bob", FixtureResult());
  writeReports();
  ASSERT_TRUE(fs::is_regular_file(feedback("ann/feedback.html")));
  ASSERT_TRUE(fs::is_regular_file(feedback("bob/sphere-1-student.png")));

  // Entries another part of the run has just written are kept, even for a
  // result this one has not seen; older ones of students gone are removed.
  fs::create_directories(feedback("zed"));
  fs::create_directories(feedback("new"));
  fs::create_directories(feedback(".bob.partial"));
  fs::remove_all(fs::path(dir) / "bob");
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(feedback("zed"), longAgo);
  fs::last_write_time(feedback("bob"), longAgo);
  const auto annWritten = fs::last_write_time(feedback("ann/feedback.html"));
  writeReports();
  EXPECT_FALSE(fs::exists(feedback("bob")));
  EXPECT_FALSE(fs::exists(feedback("zed")));
  EXPECT_TRUE(fs::exists(feedback("new")));
  EXPECT_TRUE(fs::exists(feedback(".bob.partial")));
  fs::last_write_time(feedback("new"), longAgo);
  EXPECT_EQ(fs::last_write_time(feedback("ann/feedback.html")), annWritten);

  // Graded again, from the flat site this time: the page holding its
  // pictures replaces the folder (once the folder is older than a part of
  // the run could have written it for).
  passed.path = "/home/teacher/flat/annlee_301_77_shader.frag";
  passed.siteId = "301";
  writeFixtureResult(dir, "ann", "ann", passed);
  fs::last_write_time(feedback("ann"), longAgo);
  writeReports();
  EXPECT_FALSE(fs::exists(feedback("ann")));
  ASSERT_TRUE(fs::is_regular_file(feedback("annlee_301_77_feedback.html")));
  std::set<std::string> entries;
  for (const auto& entry : fs::directory_iterator(fs::path(dir) / "feedback"))
    entries.insert(entry.path().filename());
  EXPECT_EQ(entries, (std::set<std::string>{".bob.partial", "annlee_301_77_feedback.html"}));

  // With every student of the run's class graded, no part of the run can
  // still be writing: an entry of no student goes however new it is.
  ClassRoll roll;
  roll.students = {{"ann", "ann", "", ""}};
  roll.known = true;
  std::string error;
  ASSERT_TRUE(roll.write(dir, error)) << error;
  fs::create_directories(feedback("fresh"));
  writeReports();
  EXPECT_FALSE(fs::exists(feedback("fresh")));
  EXPECT_TRUE(fs::exists(feedback("annlee_301_77_feedback.html")));
}
