// The per-case figures against the window's difference rule, on a handful
// of hand-made pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "FrameDifference.h"
#include "PixelDifference.h"

namespace {

struct Pixel {
  std::uint8_t student[4];
  std::uint8_t reference[4];
  std::uint32_t studentDepth, referenceDepth;
};

// Depths as a 24-bit buffer reads back into unsigned ints: the far plane is
// all ones, and the nearest depth short of it keeps only its low byte set.
const std::uint32_t kFar = 0xFFFFFFFFu, kHalf = 0x7FFFFF7Fu, kJustNear = 0xFFFFFEFFu;

// Background both sides (far depth, same black): not covered. Then a
// covered pixel that agrees, one off by 1 in red, one off by 40 in green and
// 3 in blue, one drawn only by the student (one step short of the far
// plane), and one drawn by neither but still different in colour (a program
// that wrote the far depth).
const std::vector<Pixel> kPixels = {
    {{0, 0, 0, 255}, {0, 0, 0, 255}, kFar, kFar},
    {{10, 20, 30, 255}, {10, 20, 30, 0}, kHalf, kHalf},
    {{11, 20, 30, 255}, {10, 20, 30, 255}, kHalf, kHalf},
    {{10, 60, 33, 255}, {10, 20, 30, 255}, kHalf, kHalf},
    {{0, 0, 0, 255}, {0, 0, 0, 255}, kJustNear, kFar},
    {{0, 0, 9, 255}, {0, 0, 0, 255}, kFar, kFar},
};

void compare(double tolerance, CaseResult& figures, std::vector<std::uint8_t>& picture) {
  std::vector<std::uint8_t> s, r;
  std::vector<std::uint32_t> sd, rd;
  for (const Pixel& p : kPixels) {
    s.insert(s.end(), p.student, p.student + 4);
    r.insert(r.end(), p.reference, p.reference + 4);
    sd.push_back(p.studentDepth);
    rd.push_back(p.referenceDepth);
  }
  FrameDifference::compare(s.data(), r.data(), sd.data(), rd.data(), nullptr, kPixels.size(),
                           tolerance, figures, picture);
}

TEST(FrameDifferenceTest, FiguresCountCoveredPixelsPerChannel) {
  CaseResult f;
  std::vector<std::uint8_t> picture;
  compare(0, f, picture);
  EXPECT_EQ(f.covered, 5);
  EXPECT_DOUBLE_EQ(f.share[0], 1.0 / 5);
  EXPECT_DOUBLE_EQ(f.share[1], 1.0 / 5);
  EXPECT_DOUBLE_EQ(f.share[2], 2.0 / 5);
  EXPECT_DOUBLE_EQ(f.shareCase, 2.0 / 5);
  EXPECT_EQ(f.max[0], 1);
  EXPECT_EQ(f.max[1], 40);
  EXPECT_EQ(f.max[2], 9);
  EXPECT_DOUBLE_EQ(f.mean[1], 40.0 / 5);
  EXPECT_DOUBLE_EQ(f.mean[2], 12.0 / 5);
}

TEST(FrameDifferenceTest, ToleranceZeroCountsExactlyWhatTheWindowRuleColours) {
  CaseResult f;
  std::vector<std::uint8_t> picture;
  compare(0, f, picture);
  std::vector<std::uint8_t> s, r, window(kPixels.size() * 4);
  for (const Pixel& p : kPixels) {
    s.insert(s.end(), p.student, p.student + 4);
    r.insert(r.end(), p.reference, p.reference + 4);
  }
  differencePixels(s.data(), r.data(), window.data(), kPixels.size());
  EXPECT_EQ(picture, window);
  for (int c = 0; c < 3; ++c) {
    int coloured = 0;
    for (size_t i = 0; i < kPixels.size(); ++i) coloured += window[i * 4 + c] == 255;
    EXPECT_DOUBLE_EQ(f.share[c], double(coloured) / double(f.covered)) << "channel " << c;
  }
}

TEST(FrameDifferenceTest, ToleranceIgnoresDifferencesUpToIt) {
  struct Case {
    double tolerance;
    double red, green, blue;
  };
  for (const Case& c : {Case{1, 0, 0.2, 0.4}, Case{3, 0, 0.2, 0.2}, Case{8.5, 0, 0.2, 0.2},
                        Case{9, 0, 0.2, 0}, Case{40, 0, 0, 0}}) {
    CaseResult f;
    std::vector<std::uint8_t> picture;
    compare(c.tolerance, f, picture);
    EXPECT_DOUBLE_EQ(f.share[0], c.red) << "tolerance " << c.tolerance;
    EXPECT_DOUBLE_EQ(f.share[1], c.green) << "tolerance " << c.tolerance;
    EXPECT_DOUBLE_EQ(f.share[2], c.blue) << "tolerance " << c.tolerance;
  }
}

// The figures of a frame of odd size, long enough for every counter to be
// emptied many times, against their plainest statement, one pixel and one
// channel at a time: differences of every size (up to 255 in both
// directions), some pixels drawn by one side only, some by neither.
TEST(FrameDifferenceTest, FastFiguresAreThePlainOnesOnAWholeFrame) {
  const size_t n = 131 * 97;
  std::mt19937 random(7);
  std::vector<std::uint8_t> s(n * 4), r(n * 4);
  std::vector<std::uint32_t> sd(n), rd(n);
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 4; ++c) {
      s[i * 4 + c] = std::uint8_t(random());
      const unsigned kind = random() % 4;
      r[i * 4 + c] = kind == 0   ? std::uint8_t(random())
                     : kind == 1 ? std::uint8_t(~s[i * 4 + c])
                                 : s[i * 4 + c];
    }
    sd[i] = random() % 3 ? kFar : kHalf;
    rd[i] = random() % 3 ? kFar : kJustNear;
  }
  for (double tolerance : {0.0, 3.5, 254.0, 255.0}) {
    long long covered = 0, over[3] = {}, sum[3] = {};
    int largest[3] = {};
    for (size_t i = 0; i < n; ++i) {
      bool differs = false;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(s[i * 4 + c]) - int(r[i * 4 + c]));
        differs = differs || d != 0;
        over[c] += d > tolerance;
        sum[c] += d;
        largest[c] = std::max(largest[c], d);
      }
      covered += differs || sd[i] != kFar || rd[i] != kFar;
    }
    CaseResult f;
    std::vector<std::uint8_t> picture;
    FrameDifference::compare(s.data(), r.data(), sd.data(), rd.data(), nullptr, n, tolerance, f,
                             picture);
    EXPECT_EQ(f.covered, covered) << tolerance;
    for (int c = 0; c < 3; ++c) {
      EXPECT_DOUBLE_EQ(f.share[c], double(over[c]) / double(covered)) << tolerance << ", " << c;
      EXPECT_DOUBLE_EQ(f.mean[c], double(sum[c]) / double(covered)) << tolerance << ", " << c;
      EXPECT_EQ(f.max[c], largest[c]) << tolerance << ", " << c;
    }
  }
}

TEST(FrameDifferenceTest, NothingDrawnGivesZeroFigures) {
  std::vector<std::uint8_t> black(16, 0);
  std::vector<std::uint32_t> far(4, kFar);
  CaseResult f;
  std::vector<std::uint8_t> picture;
  FrameDifference::compare(black.data(), black.data(), far.data(), far.data(), nullptr, 4, 0, f,
                           picture);
  EXPECT_EQ(f.covered, 0);
  EXPECT_EQ(f.shareCase, 0);
  EXPECT_EQ(f.mean[0], 0);
}

}  // namespace

// The second picture says how much and which way: a difference within the
// tolerance is grey, apart from real ones; a 1/255 one beyond it is dim,
// never as loud as a large one.
TEST(FrameDifferenceTest, SignedPictureShowsHowMuchAndWhichWay) {
  struct Case {
    std::uint8_t student[3], reference[3];
    double tolerance;
    std::uint8_t shown[3];
  };
  const Case table[] = {
      {{10, 20, 30}, {10, 20, 30}, 0, {0, 0, 0}},      // agree: black
      {{90, 20, 30}, {10, 20, 30}, 0, {255, 150, 0}},  // far brighter: full orange
      {{10, 20, 30}, {10, 21, 30}, 0, {0, 38, 70}},    // 1/255 darker: dim blue
      {{10, 20, 30}, {10, 21, 30}, 2, {96, 96, 96}},   // within the tolerance: grey
      {{50, 0, 30}, {10, 20, 30}, 0, {255, 150, 0}},   // the largest channel decides
      {{10, 20, 30}, {10, 20, 62}, 0, {0, 140, 255}},  // 32/255 darker: full blue
  };
  for (const Case& c : table) {
    const std::uint8_t student[4] = {c.student[0], c.student[1], c.student[2], 255};
    const std::uint8_t reference[4] = {c.reference[0], c.reference[1], c.reference[2], 255};
    std::vector<std::uint8_t> picture;
    FrameDifference::signedPicture(student, reference, 1, c.tolerance, picture);
    ASSERT_EQ(picture.size(), 4u);
    EXPECT_EQ(std::vector<int>(picture.begin(), picture.begin() + 3),
              std::vector<int>(c.shown, c.shown + 3))
        << int(c.student[0]) << "," << int(c.student[1]) << "," << int(c.student[2]);
  }
}
