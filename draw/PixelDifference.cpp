#include "PixelDifference.h"

#include <cstring>

namespace {

// Sixteen bytes, four pixels, in one vector register: comparing two of
// them gives all ones in every byte that differs and zero in every byte
// that agrees, which is the rule itself.
typedef std::uint8_t Pixels4 __attribute__((vector_size(16)));

}  // namespace

void differencePixels(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                      std::size_t pixelCount) {
  const Pixels4 alpha = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  std::size_t p = 0;
  // Both sides are loaded before `out` is stored, so `out` may be `a` or `b`.
  for (; p + 4 <= pixelCount; p += 4) {
    Pixels4 x, y;
    std::memcpy(&x, a + 4 * p, sizeof x);
    std::memcpy(&y, b + 4 * p, sizeof y);
    const Pixels4 d = reinterpret_cast<Pixels4>(x != y) | alpha;
    std::memcpy(out + 4 * p, &d, sizeof d);
  }
  for (std::size_t k = 4 * p; k < 4 * pixelCount; ++k)
    out[k] = k % 4 == 3 || a[k] != b[k] ? 255 : 0;
}
