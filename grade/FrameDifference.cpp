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

  long long covered = 0;
  long long over[3] = {0, 0, 0};
  long long sum[3] = {0, 0, 0};
  int largest[3] = {0, 0, 0};
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const std::uint8_t* s = student + 4 * i;
    const std::uint8_t* r = reference + 4 * i;
    bool differs = s[0] != r[0] || s[1] != r[1] || s[2] != r[2];
    if (!differs && studentDepth[i] >= kFar && referenceDepth[i] >= kFar) continue;
    ++covered;
    for (int c = 0; c < 3; ++c) {
      int d = std::abs(int(s[c]) - int(r[c]));
      if (d > tolerance) ++over[c];
      sum[c] += d;
      largest[c] = std::max(largest[c], d);
    }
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
