#include "PngWriter.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// Where libpng's bytes go, and why they could not (errno, 0 while none).
struct Sink {
  FILE* file;
  int failure;
};

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
  Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (fwrite(data, 1, length, sink->file) != length) {
    sink->failure = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

void flushBytes(png_structp png) { fflush(static_cast<Sink*>(png_get_io_ptr(png))->file); }

// The message goes into the caller's error, not onto the terminal.
void stopWriting(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Opens `path` and writes a PNG of `height` rows of `rowBytes` bytes each,
// filled top row first by `fillRow(y, row)` with y counted from the bottom.
// `palette` (`colours` of them) makes it an image of indices of `bits` bits.
bool writePng(const std::string& path, int width, int height, size_t rowBytes,
              const png_color* palette, int colours, int bits,
              const std::function<void(int, std::uint8_t*)>& fillRow, std::string& error) {
  // Written as a new file beside `path`, then renamed over it: never
  // through what `path` already is, which may be a hard link to a picture
  // other results share (the run's reference pictures).
  const size_t slash = path.rfind('/');
  std::string temporary =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".png-XXXXXX";
  int fd = mkostemp(&temporary[0], O_CLOEXEC);
  FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    error = "cannot write " + path + ": " + strerror(errno);
    if (fd >= 0) {
      close(fd);
      unlink(temporary.c_str());
    }
    return false;
  }
  // As readable as a file fopen() makes under the usual umask: the pages
  // are read by whoever the teacher shares them with.
  fchmod(fd, 0644);
  const std::string& written = temporary;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stopWriting, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    fclose(file);
    unlink(written.c_str());
    error = "cannot write " + path + ": out of memory";
    return false;
  }
  // Declared before setjmp so that a longjmp from libpng finds them intact.
  std::vector<png_byte> row(rowBytes);
  Sink sink = {file, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    // No half picture is left.
    unlink(written.c_str());
    error =
        "cannot write " + path + (sink.failure ? std::string(": ") + strerror(sink.failure) : "");
    return false;
  }
  png_set_write_fn(png, &sink, writeBytes, flushBytes);
  // Flat or smoothly shaded pictures: the left-neighbour filter turns
  // shading into runs of small numbers that run-length matching packs well
  // (about 40 kB a picture at 550 x 600), and fixing the filter skips
  // libpng's search over all five, which cost more than drawing the frame.
  // Indices are not numbers to subtract: they go unfiltered.
  png_set_filter(png, 0, palette ? PNG_FILTER_NONE : PNG_FILTER_SUB);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), palette ? bits : 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(png, info, palette, colours);
  png_write_info(png, info);
  for (int y = height - 1; y >= 0; --y) {
    fillRow(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (fclose(file) != 0 || rename(written.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + strerror(errno);
    unlink(written.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool PngWriter::writeRGB(const std::string& path, int width, int height, const std::uint8_t* pixels,
                         std::string& error) {
  return writePng(
      path, width, height, size_t(width) * 3, nullptr, 0, 8,
      [&](int y, std::uint8_t* row) {
        const std::uint8_t* source = pixels + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
          row[size_t(x) * 3 + 0] = source[x * 4 + 0];
          row[size_t(x) * 3 + 1] = source[x * 4 + 1];
          row[size_t(x) * 3 + 2] = source[x * 4 + 2];
        }
      },
      error);
}

bool PngWriter::writeDifference(const std::string& path, int width, int height,
                                const std::uint8_t* pixels, std::string& error) {
  // Colour k has red where bit 0 of k is set, green for bit 1, blue for
  // bit 2; a channel's 255 has every bit set, so masking picks the bit.
  png_color palette[8];
  for (int k = 0; k < 8; ++k)
    palette[k] = {png_byte(k & 1 ? 255 : 0), png_byte(k & 2 ? 255 : 0), png_byte(k & 4 ? 255 : 0)};
  return writePng(
      path, width, height, (size_t(width) + 1) / 2, palette, 8, 4,
      [&](int y, std::uint8_t* row) {
        const std::uint8_t* source = pixels + size_t(y) * size_t(width) * 4;
        auto index = [source](int x) {
          return (source[x * 4] & 1) | (source[x * 4 + 1] & 2) | (source[x * 4 + 2] & 4);
        };
        int x = 0;
        for (; x + 1 < width; x += 2) row[x / 2] = std::uint8_t(index(x) << 4 | index(x + 1));
        if (x < width) row[x / 2] = std::uint8_t(index(x) << 4);
      },
      error);
}

bool PngWriter::writeFewColours(const std::string& path, int width, int height,
                                const std::uint8_t* pixels, std::string& error) {
  // The colours in the order they first come, each pixel's index beside.
  // Most pixels repeat their left neighbour's colour: that one is tried
  // before the map.
  const size_t count = size_t(width) * size_t(height);
  std::vector<png_color> palette;
  std::vector<std::uint8_t> indices(count);
  std::unordered_map<std::uint32_t, std::uint8_t> known;
  std::uint32_t last = 0;
  std::uint8_t lastIndex = 0;
  for (size_t p = 0; p < count; ++p) {
    const std::uint8_t* c = pixels + 4 * p;
    const std::uint32_t colour =
        std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | 1u << 24;
    if (colour != last) {
      auto found = known.find(colour);
      if (found == known.end()) {
        if (palette.size() == 256) return writeRGB(path, width, height, pixels, error);
        found = known.emplace(colour, std::uint8_t(palette.size())).first;
        palette.push_back({c[0], c[1], c[2]});
      }
      last = colour;
      lastIndex = found->second;
    }
    indices[p] = lastIndex;
  }
  return writePng(
      path, width, height, size_t(width), palette.data(), int(palette.size()), 8,
      [&](int y, std::uint8_t* row) {
        std::memcpy(row, indices.data() + size_t(y) * size_t(width), size_t(width));
      },
      error);
}
