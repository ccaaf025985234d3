#include "FrameDifference.h"

#include <algorithm>
#include <cstdlib>

#include "PixelDifference.h"

namespace {
// A 24-bit depth of 1.0 reads back as 0xFFFFFFFF; any nearer one has a
// zero among its top 24 bits, whatever the driver puts in the low byte.
const std::uint32_t kFar = 0xFFFFFF00u;
}  // namespace

void FrameDifference::compare(const std::uint8_t* student, const std::uint8_t* reference,
                              const std::uint32_t* studentDepth,
                              const std::uint32_t* referenceDepth, std::size_t pixelCount,
                              double tolerance, CaseResult& figures,
                              std::vector<std::uint8_t>& picture) {
  picture.resize(pixelCount * 4);
  differencePixels(student, reference, picture.data(), pixelCount);

  // A difference is a whole number, so "more than the tolerance" is "more
  // than its whole part". Every channel that differs makes its pixel
  // covered, so the per-channel counts need no test of coverage; only the
  // count of covered pixels does. No branch in the loop: the compiler
  // turns it into vector code.
  const int threshold = int(tolerance);
  long long covered = 0;
  long long over[3] = {0, 0, 0};
  long long sum[3] = {0, 0, 0};
  int largest[3] = {0, 0, 0};
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const std::uint8_t* s = student + 4 * i;
    const std::uint8_t* r = reference + 4 * i;
    const int d0 = std::abs(int(s[0]) - int(r[0]));
    const int d1 = std::abs(int(s[1]) - int(r[1]));
    const int d2 = std::abs(int(s[2]) - int(r[2]));
    covered += ((d0 | d1 | d2) != 0) | (studentDepth[i] < kFar) | (referenceDepth[i] < kFar);
    over[0] += d0 > threshold;
    over[1] += d1 > threshold;
    over[2] += d2 > threshold;
    sum[0] += d0;
    sum[1] += d1;
    sum[2] += d2;
    largest[0] = std::max(largest[0], d0);
    largest[1] = std::max(largest[1], d1);
    largest[2] = std::max(largest[2], d2);
  }

  figures.covered = covered;
  figures.shareCase = 0;
  for (int c = 0; c < 3; ++c) {
    figures.share[c] = covered > 0 ? double(over[c]) / double(covered) : 0.0;
    figures.mean[c] = covered > 0 ? double(sum[c]) / double(covered) : 0.0;
    figures.max[c] = largest[c];
    figures.shareCase = std::max(figures.shareCase, figures.share[c]);
  }
}
