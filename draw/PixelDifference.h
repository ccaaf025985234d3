#pragma once

#include <cstddef>
#include <cstdint>

// The difference rule of "Shader Difference", shared by the window and the
// grader so their pictures cannot drift apart. Pixels are four bytes each,
// in the same channel order on both sides (RGBA or BGRA: the rule does not
// care which); the fourth byte is alpha. Each colour channel of `out` is 255
// where `a` and `b` differ in that channel and 0 where they agree; the alpha
// byte of `out` is 255. `out` may be `a` or `b`.
void differencePixels(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                      std::size_t pixelCount);
