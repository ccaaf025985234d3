#include "FrameDifference.h"

#include <algorithm>
#include <cstdlib>

#include "PixelDifference.h"

void FrameDifference::compare(const std::uint8_t* student, const std::uint8_t* reference,
                              const float* studentDepth, const float* referenceDepth,
                              std::size_t pixelCount, double tolerance, CaseResult& figures,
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
    if (!differs && studentDepth[i] >= 1.0f && referenceDepth[i] >= 1.0f) continue;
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
