#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CurveFile.h"
#include "TempFolder.h"

// Found by the standard algorithms' lookup only outside an unnamed namespace.
bool operator==(const CurvePoint& a, const CurvePoint& b) { return a.x == b.x && a.y == b.y; }
void PrintTo(const CurvePoint& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }

namespace {

using Curve = std::vector<CurvePoint>;
using Curves = std::vector<Curve>;

Curves asVectors(const std::vector<CurvePoint> (&lists)[4]) {
  return Curves(std::begin(lists), std::end(lists));
}

class CurveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 4; ++i) saved[i] = revolutionCurves[i];
  }
  void TearDown() override {
    for (int i = 0; i < 4; ++i) revolutionCurves[i] = saved[i];
  }

  std::vector<CurvePoint> saved[4];
  TempFolder folder;
};

struct LoadCase {
  const char* name;
  const char* text;
  Curves expected;
};

const Curve kTwo = {{0, 1}, {1, 0}};

const LoadCase kLoadCases[] = {
    {"no hyphen: one curve at every quality", "0 1\n1 0\n", {kTwo, kTwo, kTwo, kTwo}},
    {"no line end after the last point", "0 1\n1 0", {kTwo, kTwo, kTwo, kTwo}},
    {"two spaces give an empty field, worth 0", "1.5  2\n", Curves(4, {{1.5f, 0}})},
    {"a space at the start gives an empty field", " 3\n", Curves(4, {{0, 3}})},
    {"a space at the end gives no field", "4 5 \n", Curves(4, {{4, 5}})},
    {"further numbers are ignored; not-numbers are 0", "1 2 3 4\nabc -7e-1x\n",
     Curves(4, {{1, 2}, {0, -0.7f}})},
    {"fewer than two fields, and empty lines, are skipped", "\n9\n1 2\n \n7 \n\n",
     Curves(4, {{1, 2}})},
    {"four curves", "1 1\n-\n2 2\n-\n3 3\n-\n4 4\n", {{{1, 1}}, {{2, 2}}, {{3, 3}}, {{4, 4}}}},
    {"empty curves are filled from the one before",
     "1 1\n-\n-\n3 3\n",
     {{{1, 1}}, {{1, 1}}, {{3, 3}}, {{3, 3}}}},
    {"hyphens past the fourth curve are ignored",
     "1 1\n-\n-\n-\n-\n-\n-\n4 4\n-\n5 5\n",
     {{{1, 1}}, {{1, 1}}, {{1, 1}}, {{4, 4}, {5, 5}}}},
    {"a leading hyphen leaves the first curve empty",
     "-\n2 2\n",
     {{}, {{2, 2}}, {{2, 2}}, {{2, 2}}}},
    {"CR LF line ends", "1 2\r\n-\r\n3 4\r\n", {{{1, 2}}, {{3, 4}}, {{3, 4}}, {{3, 4}}}},
    {"a hyphen with more on its line is a point line", "1 1\n- 5\n-\t\n",
     Curves(4, {{1, 1}, {0, 5}})},
    {"an empty file empties every curve", "", Curves(4)},
};

}  // namespace

TEST_F(CurveFileTest, LoadsEachLineByTheFormatsRules) {
  for (const LoadCase& c : kLoadCases) {
    folder.write("curve.apts", c.text);
    std::vector<CurvePoint> lists[4] = {{{9, 9}}, {{9, 9}}, {}, {{9, 9}}};
    EXPECT_EQ(loadCurveFile(folder.file("curve.apts").c_str(), lists), 0) << c.name;
    EXPECT_EQ(asVectors(lists), c.expected) << c.name;
  }
}

TEST_F(CurveFileTest, AFileThatCannotBeReadLeavesTheCurvesAsTheyWere) {
  const std::vector<CurvePoint> before[4] = {{{1, 1}}, {{2, 2}}, {{3, 3}}, {{4, 4}}};
  for (int i = 0; i < 4; ++i) revolutionCurves[i] = before[i];
  std::string missing = folder.file("missing.apts");
  for (const std::string& path : {missing, folder.path}) {  // a folder opens but cannot be read
    testing::internal::CaptureStdout();
    EXPECT_EQ(openCurveFile(path.c_str()), -1) << path;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open curve file: " + path + ".\n");
    EXPECT_EQ(asVectors(revolutionCurves), asVectors(before)) << path;
  }
}

TEST_F(CurveFileTest, StartUpLoadsTheRunFoldersCurveOrSaysItIsMissing) {
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(folder.path.c_str()), 0);
  testing::internal::CaptureStdout();
  openDefaultCurveFile();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open curve file.\n");

  ASSERT_EQ(chdir(VEXEL_RUN_DIR), 0);
  testing::internal::CaptureStdout();
  openDefaultCurveFile();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(chdir(cwd), 0);

  // The shipped vase: four samplings of one profile, coarser at each lower
  // quality, from the lip at the top down to the middle of the base.
  for (int i = 0; i < 4; ++i) {
    const std::vector<CurvePoint>& curve = revolutionCurves[i];
    ASSERT_GE(curve.size(), 8u) << i;
    if (i > 0) {
      EXPECT_LT(curve.size(), revolutionCurves[i - 1].size()) << i;
    }
    EXPECT_GT(curve.front().y, curve.back().y) << i;
    EXPECT_EQ(curve.back().x, 0) << i;
    for (const CurvePoint& p : curve) EXPECT_GE(p.x, 0) << i;
  }
}
