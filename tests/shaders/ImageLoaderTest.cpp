#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Texture2D.h"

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

}  // namespace

// Found by the image loader's fuzz target: a file of about 70 bytes whose
// header claims a huge image made the decoder set aside memory for all of it
// (and keep it after failing on the missing pixels); at 100000 × 100000 the
// allocation failed with an exception the loader's callers do not alert.
TEST(ImageLoaderTest, APngClaimingMorePixelsThanItsBytesCanHoldIsRefusedUpFront) {
  char name[] = "/tmp/vexel-image-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  const std::string file = pngClaiming(4000, 4000);  // 48 MB of pixels in 70 bytes
  ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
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
