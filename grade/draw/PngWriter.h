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
  // A picture of at most 256 colours (the signed difference's): written
  // as 8-bit indices into the colours it holds, a third of writeRGB's
  // bytes; decoders give back the same red, green and blue. One of more
  // colours is written as writeRGB writes it.
  static bool writeFewColours(const std::string& path, int width, int height,
                              const std::uint8_t* pixels, std::string& error);
  static bool writeDifference(const std::string& path, int width, int height,
                              const std::uint8_t* pixels, std::string& error);
};
