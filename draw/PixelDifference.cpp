#include "PixelDifference.h"

void differencePixels(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                      std::size_t pixelCount) {
  for (std::size_t p = 0; p < pixelCount; ++p) {
    const std::size_t k = p * 4;
    out[k] = a[k] != b[k] ? 255 : 0;
    out[k + 1] = a[k + 1] != b[k + 1] ? 255 : 0;
    out[k + 2] = a[k + 2] != b[k + 2] ? 255 : 0;
    out[k + 3] = 255;
  }
}
