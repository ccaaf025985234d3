#include "PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

bool PngWriter::writeRGB(const std::string& path, int width, int height, const std::uint8_t* pixels,
                         std::string& error) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path + ": " + strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    fclose(file);
    error = "cannot write " + path + ": out of memory";
    return false;
  }
  // Declared before setjmp so that a longjmp from libpng finds them intact.
  std::vector<png_byte> row(size_t(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    error = "cannot write " + path;
    return false;
  }
  png_init_io(png, file);
  // Flat or smoothly shaded pictures: the left-neighbour filter turns
  // shading into runs of small numbers that run-length matching packs well
  // (about 40 kB a picture at 550 x 600), and fixing the filter skips
  // libpng's search over all five, which cost more than drawing the frame.
  png_set_filter(png, 0, PNG_FILTER_SUB);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = height - 1; y >= 0; --y) {
    const std::uint8_t* source = pixels + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < width; ++x) {
      row[size_t(x) * 3 + 0] = source[x * 4 + 0];
      row[size_t(x) * 3 + 1] = source[x * 4 + 1];
      row[size_t(x) * 3 + 2] = source[x * 4 + 2];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (fclose(file) != 0) {
    error = "cannot write " + path + ": " + strerror(errno);
    return false;
  }
  return true;
}
