#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CurveFile.h"
#include "TempFolder.h"

namespace {
const char* const kShipped[] = {"sample1_curve", "vase", "goblet", "bottle", "ring"};

std::string shipped(const std::string& name) {
  return std::string(VEXEL_RUN_DIR) + "/curves/" + name + ".apts";
}

// Twice the signed area the closed polygon encloses; negative when its
// points run clockwise (x to the right, y up).
double doubleArea(const std::vector<CurvePoint>& points) {
  double sum = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const CurvePoint& a = points[i];
    const CurvePoint& b = points[(i + 1) % points.size()];
    sum += double(a.x) * b.y - double(b.x) * a.y;
  }
  return sum;
}
}  // namespace

// Every shipped curve loads whole at every quality, coarser each time, at
// positive distances from the axis, listed so that its normals point out:
// the open profiles from top to bottom, the ring's circle clockwise.
TEST(ShippedCurvesTest, EveryShippedCurveLoadsWholeAndFacesOutwards) {
  for (const char* name : kShipped) {
    SCOPED_TRACE(name);
    std::vector<CurvePoint> lists[4];
    int skipped = -1;
    ASSERT_EQ(loadCurveFile(shipped(name).c_str(), lists, &skipped), 0);
    EXPECT_EQ(skipped, 0);
    for (int q = 0; q < 4; ++q) {
      ASSERT_GE(lists[q].size(), 8u) << "quality " << q;
      if (q > 0) EXPECT_LT(lists[q].size(), lists[q - 1].size()) << "quality " << q;
      for (const CurvePoint& p : lists[q]) EXPECT_GE(p.x, 0) << "quality " << q;
      const CurvePoint &first = lists[q].front(), &last = lists[q].back();
      if (std::string(name) == "ring") {
        EXPECT_NEAR(first.x, last.x, 1e-5);
        EXPECT_NEAR(first.y, last.y, 1e-5);
        EXPECT_LT(doubleArea(lists[q]), 0) << "quality " << q;
      } else {
        EXPECT_GT(first.y, last.y) << "quality " << q;
      }
    }
  }
}

// The new curves are made by scripts/make-curves.py; the shipped files are
// what it writes today.
TEST(ShippedCurvesTest, TheScriptMakesTheShippedFiles) {
  TempFolder folder;
  const std::string command =
      "python3 " + std::string(VEXEL_SOURCE_DIR) + "/scripts/make-curves.py " + folder.file("");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"vase", "goblet", "bottle", "ring"}) {
    std::ifstream in(shipped(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(folder.read(std::string(name) + ".apts"), text.str()) << name;
  }
}
