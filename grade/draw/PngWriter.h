#pragma once

#include <cstdint>
#include <string>

// Writes pictures read back from OpenGL as PNG files. `pixels` are
// four-byte RGBA pixels, bottom row first as OpenGL reads them; the file
// gets its rows top first. Each returns false with a message in `error`
// when the file cannot be written.
class PngWriter {
 public:
  // Red, green and blue of every pixel.
  static bool writeRGB(const std::string& path, int width, int height, const std::uint8_t* pixels,
                       std::string& error);
  // A difference picture, every colour channel 0 or 255: the same colours,
  // written as indices into the eight colours such a picture can hold. A
  // sixth of the bytes of writeRGB's rows, so a third of the time, and
  // smaller files; decoders give back the same red, green and blue.
  static bool writeDifference(const std::string& path, int width, int height,
                              const std::uint8_t* pixels, std::string& error);
};
