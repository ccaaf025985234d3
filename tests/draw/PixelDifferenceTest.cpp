// The shared difference rule against the plainest statement of it, one byte
// at a time: every colour byte 255 where the two frames differ and 0 where
// they agree, every alpha byte 255.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "PixelDifference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes byteWise(const Bytes& a, const Bytes& b) {
  Bytes out(a.size());
  for (size_t k = 0; k < a.size(); ++k) out[k] = k % 4 == 3 || a[k] != b[k] ? 255 : 0;
  return out;
}

// A random frame and a copy of it in which most pixels differ in one
// channel by one bit (the top bit, the lowest, any), some in all four, some
// not at all.
void framesWithSingleChannelDifferences(size_t pixels, unsigned seed, Bytes& a, Bytes& b) {
  std::mt19937 random(seed);
  a.resize(pixels * 4);
  for (std::uint8_t& byte : a) byte = static_cast<std::uint8_t>(random());
  b = a;
  for (size_t p = 0; p < pixels; ++p) {
    const unsigned kind = random() % 8;
    if (kind < 5) b[p * 4 + kind % 4] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    if (kind == 5)
      for (int c = 0; c < 4; ++c) b[p * 4 + c] = static_cast<std::uint8_t>(~a[p * 4 + c]);
  }
}

// Sizes below, at and past one block of the fast path, with tails of every
// length, up to a frame of an odd-sized view.
TEST(PixelDifferenceTest, MatchesTheByteWiseRuleForEverySizeAndTail) {
  for (size_t pixels : {0, 1, 3, 15, 16, 17, 31, 32, 47, 100, 551 * 3 + 7}) {
    Bytes a, b;
    framesWithSingleChannelDifferences(pixels, static_cast<unsigned>(pixels), a, b);
    const Bytes expected = byteWise(a, b);
    // Apart, in place over either side, and a byte off word alignment.
    Bytes out(pixels * 4, 7);
    differencePixels(a.data(), b.data(), out.data(), pixels);
    EXPECT_EQ(out, expected) << pixels << " pixels, apart";
    Bytes inA = a;
    differencePixels(inA.data(), b.data(), inA.data(), pixels);
    EXPECT_EQ(inA, expected) << pixels << " pixels, over a";
    Bytes inB = b;
    differencePixels(a.data(), inB.data(), inB.data(), pixels);
    EXPECT_EQ(inB, expected) << pixels << " pixels, over b";
    Bytes shiftedA(a.size() + 1), shiftedB(b.size() + 3), shiftedOut(a.size() + 2);
    std::copy(a.begin(), a.end(), shiftedA.begin() + 1);
    std::copy(b.begin(), b.end(), shiftedB.begin() + 3);
    differencePixels(shiftedA.data() + 1, shiftedB.data() + 3, shiftedOut.data() + 2, pixels);
    EXPECT_EQ(Bytes(shiftedOut.begin() + 2, shiftedOut.end()), expected)
        << pixels << " pixels, unaligned";
  }
}

// Every pair of byte values in every channel, beside neighbours at both
// extremes, which is where a comparison built from wider arithmetic would
// carry from one byte into the next.
TEST(PixelDifferenceTest, EveryPairOfValuesInEveryChannel) {
  for (int channel = 0; channel < 4; ++channel) {
    for (int neighbours : {0x00, 0xff}) {
      Bytes a(65536 * 4, static_cast<std::uint8_t>(neighbours)), b = a;
      for (size_t p = 0; p < 65536; ++p) {
        a[p * 4 + channel] = static_cast<std::uint8_t>(p & 0xff);
        b[p * 4 + channel] = static_cast<std::uint8_t>(p >> 8);
      }
      Bytes out(a.size());
      differencePixels(a.data(), b.data(), out.data(), 65536);
      EXPECT_EQ(out, byteWise(a, b)) << "channel " << channel << ", neighbours " << neighbours;
    }
  }
}

}  // namespace
