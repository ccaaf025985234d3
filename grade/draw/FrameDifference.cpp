#include "FrameDifference.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "PixelDifference.h"

namespace {
// A 24-bit depth of 1.0 reads back as 0xFFFFFFFF; any nearer one has a
// zero among its top 24 bits, whatever the driver puts in the low byte.
const std::uint32_t kFar = 0xFFFFFF00u;

// Four pixels in one vector register, as bytes (each channel in every
// fourth one), as eight 16-bit sums of half of those bytes, and as four
// whole pixels.
typedef std::uint8_t Bytes __attribute__((vector_size(16)));
typedef std::uint16_t Words __attribute__((vector_size(16)));
typedef std::uint32_t Pixels __attribute__((vector_size(16)));

template <class V>
V load(const void* from) {
  V v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
}  // namespace

void FrameDifference::compare(const std::uint8_t* student, const std::uint8_t* reference,
                              const std::uint32_t* studentDepth,
                              const std::uint32_t* referenceDepth, const std::uint8_t* onFloor,
                              std::size_t pixelCount, double tolerance, CaseResult& figures,
                              std::vector<std::uint8_t>& picture) {
  picture.resize(pixelCount * 4);
  differencePixels(student, reference, picture.data(), pixelCount);

  // A difference is a whole number, so "more than the tolerance" is "more
  // than its whole part". Every channel that differs makes its pixel
  // covered, so the per-channel figures need no test of coverage; only the
  // count of covered pixels does.
  // The byte comparison below holds the threshold in a byte.
  assert(tolerance >= 0 && tolerance <= 255);
  const int threshold = int(tolerance);
  long long covered = 0, floorCovered = 0;
  long long over[4] = {0, 0, 0, 0}, floorOver[4] = {0, 0, 0, 0};
  long long sum[4] = {0, 0, 0, 0};
  int largest[4] = {0, 0, 0, 0};

  // Four pixels at a time. The byte and 16-bit counters are emptied into
  // the totals every 255 rounds, before they could overflow.
  const Bytes limit = Bytes{} + std::uint8_t(threshold);
  const Pixels colourBits = Pixels{} + 0x00FFFFFFu;
  Bytes largestBytes = {};
  const std::size_t whole = pixelCount & ~std::size_t(3);
  std::size_t p = 0;
  while (p < whole) {
    Bytes overBytes = {}, floorOverBytes = {};
    Words sumLow = {}, sumHigh = {};
    Pixels coveredPixels = {};
    for (const std::size_t end = std::min(whole, p + 4 * 255); p < end; p += 4) {
      const Bytes x = load<Bytes>(student + 4 * p), y = load<Bytes>(reference + 4 * p);
      const Bytes d = x > y ? Bytes(x - y) : Bytes(y - x);
      largestBytes = d > largestBytes ? d : largestBytes;
      overBytes -= Bytes(d > limit);  // a true comparison is all ones: -1
      sumLow +=
          __builtin_convertvector(__builtin_shufflevector(d, d, 0, 1, 2, 3, 4, 5, 6, 7), Words);
      sumHigh += __builtin_convertvector(
          __builtin_shufflevector(d, d, 8, 9, 10, 11, 12, 13, 14, 15), Words);
      const Pixels differs = Pixels((Pixels(x ^ y) & colourBits) != 0);
      const Pixels drawn = Pixels(load<Pixels>(studentDepth + p) < kFar) |
                           Pixels(load<Pixels>(referenceDepth + p) < kFar);
      coveredPixels -= differs | drawn;
      // The floor's pixels: each pixel's flag spread over its four
      // channels.
      if (onFloor) {
        Bytes flags = {};
        std::memcpy(&flags, onFloor + p, 4);
        const Bytes floor = __builtin_shufflevector(flags, flags, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3) != 0;
        floorOverBytes -= Bytes(d > limit) & floor;
        floorCovered += (onFloor[p] != 0) + (onFloor[p + 1] != 0) + (onFloor[p + 2] != 0) +
                        (onFloor[p + 3] != 0);
      }
    }
    for (int k = 0; k < 16; ++k) {
      floorOver[k % 4] += floorOverBytes[k];
      over[k % 4] += overBytes[k];
      sum[k % 4] += k < 8 ? sumLow[k] : sumHigh[k - 8];
    }
    for (int k = 0; k < 4; ++k) covered += coveredPixels[k];
  }
  for (int k = 0; k < 16; ++k) largest[k % 4] = std::max(largest[k % 4], int(largestBytes[k]));
  // The last pixels, one at a time.
  for (; p < pixelCount; ++p) {
    const std::uint8_t* s = student + 4 * p;
    const std::uint8_t* r = reference + 4 * p;
    bool differs = false;
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(int(s[c]) - int(r[c]));
      differs = differs || d != 0;
      over[c] += d > threshold;
      sum[c] += d;
      largest[c] = std::max(largest[c], d);
    }
    covered += differs || studentDepth[p] < kFar || referenceDepth[p] < kFar;
    if (onFloor && onFloor[p]) {
      ++floorCovered;
      for (int c = 0; c < 3; ++c) floorOver[c] += std::abs(int(s[c]) - int(r[c])) > threshold;
    }
  }

  figures.covered = covered;
  for (int c = 0; c < 3; ++c) {
    figures.share[c] = covered > 0 ? double(over[c]) / double(covered) : 0.0;
    figures.mean[c] = covered > 0 ? double(sum[c]) / double(covered) : 0.0;
    figures.max[c] = largest[c];
  }

  // The shares of the floor's pixels and the shape's (every covered pixel
  // that is not the floor's), per channel, the larger channel's kept.
  figures.coveredFloor = floorCovered;
  figures.coveredShape = covered - floorCovered;
  figures.shareShape = figures.shareFloor = 0;
  for (int c = 0; c < 3; ++c) {
    if (floorCovered > 0)
      figures.shareFloor =
          std::max(figures.shareFloor, double(floorOver[c]) / double(floorCovered));
    if (figures.coveredShape > 0)
      figures.shareShape = std::max(figures.shareShape,
                                    double(over[c] - floorOver[c]) / double(figures.coveredShape));
  }
  figures.shareCase = std::max(figures.shareShape, figures.shareFloor);
}

void FrameDifference::signedPicture(const std::uint8_t* student, const std::uint8_t* reference,
                                    std::size_t pixelCount, double tolerance,
                                    std::vector<std::uint8_t>& picture) {
  picture.assign(pixelCount * 4, 0);
  const int threshold = int(tolerance);
  // The colour of every difference past the tolerance, by its size and
  // way, worked out once rather than for each pixel.
  std::uint8_t colours[2][256][3] = {};
  const double brighter[3] = {255, 150, 0}, darker[3] = {0, 140, 255};
  for (int size = threshold + 1; size < 256; ++size) {
    const double t = 0.25 + 0.75 * std::min(1.0, double(size - threshold) / kFullScale);
    for (int c = 0; c < 3; ++c) {
      colours[0][size][c] = std::uint8_t(brighter[c] * t + 0.5);
      colours[1][size][c] = std::uint8_t(darker[c] * t + 0.5);
    }
  }
  for (std::size_t p = 0; p < pixelCount; ++p) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
      const int channel = int(student[4 * p + c]) - int(reference[4 * p + c]);
      if (std::abs(channel) > std::abs(d)) d = channel;
    }
    std::uint8_t* out = picture.data() + 4 * p;
    out[3] = 255;
    if (d == 0) continue;
    if (std::abs(d) <= threshold) {
      out[0] = out[1] = out[2] = 96;
      continue;
    }
    std::memcpy(out, colours[d > 0 ? 0 : 1][std::abs(d)], 3);
  }
}
