#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GradeResult.h"

// Compares a student's frame with the reference's: per colour channel, the
// share of covered pixels that differ by more than the tolerance, the
// largest and the mean difference, and the difference picture coloured by
// the window's rule. A pixel is covered when either program drew there
// (its depth is nearer than the far plane) or the two colours differ, so
// the empty background never dilutes the figures. The same share is
// measured apart on the shape and on the floor, since the floor fills most
// of a frame and would dilute a mistake confined to the shape.
class FrameDifference {
 public:
  // `student` and `reference` are four-byte pixels (RGBA), `studentDepth`
  // and `referenceDepth` the depth buffers read back as unsigned ints, where
  // the far plane (the cleared depth) is all ones. `tolerance`
  // is in 1/255; with 0 a channel counts exactly where the window's rule
  // colours it. `onFloor` holds 1 for each pixel of the floor, 0 elsewhere
  // (null: no floor).
  static void compare(const std::uint8_t* student, const std::uint8_t* reference,
                      const std::uint32_t* studentDepth, const std::uint32_t* referenceDepth,
                      const std::uint8_t* onFloor, std::size_t pixelCount, double tolerance,
                      CaseResult& figures, std::vector<std::uint8_t>& picture);

  // How much and which way each pixel differs, as RGBA pixels: the channel
  // that differs most decides; orange where the student's is brighter, blue
  // where darker, from a quarter of full colour for 1/255 beyond the
  // tolerance to full colour at kFullScale/255 and more; grey where it
  // differs only within the tolerance; black where the pixels agree.
  static constexpr int kFullScale = 32;
  static void signedPicture(const std::uint8_t* student, const std::uint8_t* reference,
                            std::size_t pixelCount, double tolerance,
                            std::vector<std::uint8_t>& picture);
};
