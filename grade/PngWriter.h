#pragma once

#include <cstdint>
#include <string>

// Writes pictures read back from OpenGL as PNG files.
class PngWriter {
 public:
  // `pixels` are four-byte RGBA pixels, bottom row first as OpenGL reads
  // them; the file gets RGB rows top first. Returns false with a message in
  // `error` when the file cannot be written.
  static bool writeRGB(const std::string& path, int width, int height, const std::uint8_t* pixels,
                       std::string& error);
};
