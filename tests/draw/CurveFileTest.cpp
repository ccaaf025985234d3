#include <gtest/gtest.h>
#include <sys/stat.h>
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
  std::string text;
  Curves expected;
};

const Curve kTwo = {{0, 1}, {1, 0}};
const Curve kPad = {{9, 9}, {9, 8}};  // two usable points to make a file load

const LoadCase kLoadCases[] = {
    {"no hyphen: one curve at every quality", "0 1\n1 0\n", {kTwo, kTwo, kTwo, kTwo}},
    {"no line end after the last point", "0 1\n1 0", {kTwo, kTwo, kTwo, kTwo}},
    {"two spaces give an empty field, worth 0", "1.5  2\n9 9\n", Curves(4, {{1.5f, 0}, {9, 9}})},
    {"a space at the start gives an empty field", " 3\n9 9\n", Curves(4, {{0, 3}, {9, 9}})},
    {"a space at the end gives no field", "4 5 \n9 9\n", Curves(4, {{4, 5}, {9, 9}})},
    {"further fields are ignored, whatever they hold", "1 2 3 x\n-.5 +7e-1 nan\n",
     Curves(4, {{1, 2}, {-0.5f, 0.7f}})},
    {"fewer than two fields, and empty lines, are skipped", "\n9\n1 2\n \n7 \n\n3 4\n",
     Curves(4, {{1, 2}, {3, 4}})},
    // Read as atof reads a field: white space before it skipped, text after
    // it ignored, 0 without a number, a comma not a decimal point.
    {"fields are read as atof reads them",
     "\t1 2\t\n3\t \t4x\n1,5 2\nabc 1\n0x 1\n1 -7e-1x\n0x1p1 .5e1\n",
     Curves(4, {{1, 2}, {3, 4}, {1, 2}, {0, 1}, {0, 1}, {1, -0.7f}, {2, 5}})},
    {"a field that is not finite as a float makes its line unusable",
     "nan 1\n1 -NAN(x)\n1 inf\n-infinity 1\n1e400 1\n1 1e39\n9 9\n9 8\n", Curves(4, kPad)},
    {"four curves",
     "1 1\n1 0\n-\n2 2\n-\n3 3\n-\n4 4\n",
     {{{1, 1}, {1, 0}}, {{2, 2}}, {{3, 3}}, {{4, 4}}}},
    {"empty curves are filled from the one before",
     "1 1\n1 0\n-\n-\n3 3\n",
     {{{1, 1}, {1, 0}}, {{1, 1}, {1, 0}}, {{3, 3}}, {{3, 3}}}},
    {"hyphens past the fourth curve are ignored",
     "1 1\n-\n-\n-\n-\n-\n-\n4 4\n-\n5 5\n",
     {{{1, 1}}, {{1, 1}}, {{1, 1}}, {{4, 4}, {5, 5}}}},
    {"a leading hyphen leaves the first curve empty",
     "-\n2 2\n2 1\n",
     {{}, {{2, 2}, {2, 1}}, {{2, 2}, {2, 1}}, {{2, 2}, {2, 1}}}},
    {"CR LF line ends, the last one too",
     "1 2\r\n-\r\n3 4\r\n5 6\r",
     {{{1, 2}}, {{3, 4}, {5, 6}}, {{3, 4}, {5, 6}}, {{3, 4}, {5, 6}}}},
    // "- 5" is the point (0, 5): a lone minus sign is no number.
    {"a hyphen with more on its line ends no curve", "1 1\n- 5\n-\t\n- \n2 2\n",
     Curves(4, {{1, 1}, {0, 5}, {2, 2}})},
    // Curves that sweep no surface are curves all the same.
    {"coincident points", "1 1\n1 1\n", Curves(4, {{1, 1}, {1, 1}})},
    {"one point per curve", "1 1\n-\n2 2\n-\n3 3\n", {{{1, 1}}, {{2, 2}}, {{3, 3}}, {{3, 3}}}},
    {"words with a number among them, all read as 0 but the number", "the quick\nbrown 5x\n",
     Curves(4, {{0, 0}, {0, 5}})},
    {"a number on lines that make no point leaves every curve empty", "9\nnan 1\n", Curves(4)},
    // Files with no number at all load like any other: nothing read,
    // nothing kept from before.
    {"an empty file", "", Curves(4)},
    {"hyphens only", "-\n-\n", Curves(4)},
    {"nothing finite", "nan nan\ninf x\n1e400 -1e39\n", Curves(4)},
    {"words only, each line the point at the origin", "the quick\nbrown fox\n",
     Curves(4, {{0, 0}, {0, 0}})},
    {"a picture picked by mistake", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x01 \x02\0\xff", 21),
     Curves(4, {{0, 0}})},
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

// A file that opens replaces the curves whatever it holds: one without a
// single point empties them, the shape then draws nothing, and only the
// lines it skipped are mentioned.
TEST_F(CurveFileTest, AFileWithoutAPointEmptiesTheCurves) {
  const std::vector<CurvePoint> before[4] = {{{1, 1}, {1, 0}}, {{2, 2}}, {{3, 3}}, {{4, 4}}};
  struct Case {
    const char* name;
    std::string text;
    const char* said;  // before the file name; "" for nothing at all
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"hyphens only", "-\n-\n", ""},
      {"nothing finite", "nan nan\ninf x\n1e400 -1e39\n", "Skipped 3 unusable lines in "},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) revolutionCurves[i] = before[i];
    folder.write("bad.apts", c.text);
    std::string path = folder.file("bad.apts");
    testing::internal::CaptureStdout();
    EXPECT_EQ(openCurveFile(path.c_str()), 0) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              *c.said ? c.said + path + ".\n" : std::string())
        << c.name;
    EXPECT_EQ(asVectors(revolutionCurves), Curves(4)) << c.name;
  }
}

TEST_F(CurveFileTest, ALoadWithSkippedLinesSaysHowMany) {
  struct Case {
    const char* text;
    const char* said;  // after the file name
  };
  const Case cases[] = {
      {"1 1\n\n1 0\n\n", ""},  // empty lines are not counted
      {"1 1\nnan y\n1 0\n", "Skipped 1 unusable line in "},
      {"1 1\n7\nnan 0\n1 0\n1 1e99\r\n", "Skipped 3 unusable lines in "},
  };
  for (const Case& c : cases) {
    folder.write("some.apts", c.text);
    std::string path = folder.file("some.apts");
    testing::internal::CaptureStdout();
    EXPECT_EQ(openCurveFile(path.c_str()), 0) << c.text;
    std::string expected = *c.said ? c.said + path + ".\n" : "";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << c.text;
    EXPECT_EQ(revolutionCurves[3], (Curve{{1, 1}, {1, 0}})) << c.text;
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

  // A readable default curve loads whatever it holds, words (points at the
  // origin) or nothing at all; only a file that cannot be opened is
  // reported.
  struct Default {
    const char* text;
    const char* said;
    Curves curves;
  };
  const Default defaults[] = {
      {"1 1\n1 1\n", "", Curves(4, {{1, 1}, {1, 1}})},
      {"1 1\n", "", Curves(4, {{1, 1}})},
      {"no numbers here\n", "", Curves(4, {{0, 0}})},
      {"", "", Curves(4)},
  };
  ASSERT_EQ(mkdir("curves", 0755), 0);
  for (const Default& d : defaults) {
    folder.write("curves/sample1_curve.apts", d.text);
    testing::internal::CaptureStdout();
    openDefaultCurveFile();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), d.said) << d.text;
    EXPECT_EQ(asVectors(revolutionCurves), d.curves) << d.text;
  }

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
