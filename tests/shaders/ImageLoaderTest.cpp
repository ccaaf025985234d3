#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Texture2D.h"

// The JPEG is written by the same library, through its encoder only.
#define cimg_display 0
#define cimg_use_jpeg
#include <CImg.h>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own count of the heap in use; it replaces malloc's.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the heap holds for the program right now.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

void put32(std::string& out, unsigned long value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((value >> shift) & 255));
}

std::string chunk(const std::string& type, const std::string& data) {
  std::string out;
  put32(out, data.size());
  out += type + data;
  put32(out, crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.data() + 4),
                   static_cast<uInt>(type.size() + data.size())));
  return out;
}

// A well-formed 8-bit RGB PNG header with a few rows' worth of pixel data.
std::string pngClaiming(unsigned long width, unsigned long height) {
  std::string header;
  put32(header, width);
  put32(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string raw(100, '\0');
  std::vector<Bytef> packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
         chunk("IDAT", std::string(packed.begin(), packed.begin() + packedSize)) +
         chunk("IEND", "");
}

// An 8 × 8 baseline JPEG whose frame header is changed to claim a size.
std::string jpegClaiming(unsigned width, unsigned height) {
  char name[] = "/tmp/vexel-jpeg-XXXXXX";
  close(mkstemp(name));
  cimg_library::CImg<unsigned char>(8, 8, 1, 3, 128).save_jpeg(name);
  std::ifstream in(name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  remove(name);
  size_t frame = bytes.find("\xFF\xC0");
  if (frame == std::string::npos) return "";
  bytes[frame + 5] = char(height >> 8);
  bytes[frame + 6] = char(height & 255);
  bytes[frame + 7] = char(width >> 8);
  bytes[frame + 8] = char(width & 255);
  return bytes;
}

// The decoder skips bytes between segments that belong to none.
std::string withStrayBytes(std::string jpeg) {
  size_t frame = jpeg.find("\xFF\xC0");
  return frame == std::string::npos ? "" : jpeg.insert(frame, "\x10\x10\x10");
}

}  // namespace

// Found by the image loader's fuzz target: a file of a few hundred bytes
// whose header claims a huge picture made the decoders set memory aside for
// all of it before reading any pixel (over 4 GB for a progressive JPEG
// claiming 15625 × 44297), and the PNG decoder kept it after failing on the
// missing pixels. At 100000 × 100000 the allocation failed with an exception
// the loader's callers do not alert. Such files are now refused up front.
TEST(ImageLoaderTest, AFileClaimingMorePixelsThanItsBytesCanHoldIsRefusedUpFront) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"PNG of 4000 x 4000", pngClaiming(4000, 4000)},    // 48 MB of pixels in 70 bytes
      {"JPEG of 4000 x 4000", jpegClaiming(4000, 4000)},  // a gray picture when decoded
      {"JPEG with stray bytes before its frame header", withStrayBytes(jpegClaiming(4000, 4000))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 50u);
    char name[] = "/tmp/vexel-image-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    close(fd);

    const size_t before = heapInUse();
    int width = -1, height = -1;
    std::vector<unsigned char> pixels = Texture2D::loadImageRGB(name, width, height);
    const size_t after = heapInUse();
    remove(name);
    EXPECT_TRUE(pixels.empty());
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_LT(after, before + (1u << 20)) << "memory set aside for the claimed image stayed";
  }
}
