// The grader's pictures, decoded by an independent reader: a difference
// picture written as indices into its eight colours gives back exactly the
// colours of the same picture written in full, for every colour, an odd
// width (the last byte half used) and rows stored top first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "../../draw/TempFolder.h"
#include "PngWriter.h"
#define cimg_display 0
#define cimg_use_png
#include <CImg.h>

namespace {

int link_(const std::string& from, const std::string& to) { return link(from.c_str(), to.c_str()); }

TEST(PngWriterTest, DifferencePictureDecodesToTheColoursOfTheFullOne) {
  // Five columns by four rows, bottom row first as OpenGL reads them: every
  // combination of 0 and 255 in red, green and blue, alpha always 255.
  const int w = 5, h = 4;
  std::vector<std::uint8_t> pixels;
  for (int p = 0; p < w * h; ++p) {
    const int k = (p * 3 + p / w) % 8;
    pixels.insert(pixels.end(), {std::uint8_t(k & 1 ? 255 : 0), std::uint8_t(k & 2 ? 255 : 0),
                                 std::uint8_t(k & 4 ? 255 : 0), 255});
  }
  TempFolder folder;
  std::string error;
  ASSERT_TRUE(PngWriter::writeRGB(folder.file("full.png"), w, h, pixels.data(), error)) << error;
  ASSERT_TRUE(PngWriter::writeDifference(folder.file("indexed.png"), w, h, pixels.data(), error))
      << error;
  cimg_library::CImg<unsigned char> full, indexed;
  full.load_png(folder.file("full.png").c_str());
  indexed.load_png(folder.file("indexed.png").c_str());
  ASSERT_EQ(indexed.spectrum(), 3);
  EXPECT_TRUE(indexed == full);
  // The top row of the file is the last row read back.
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(full(x, 0, 0, c), pixels[size_t((h - 1) * w + x) * 4 + c]) << x << ", " << c;
  EXPECT_FALSE(PngWriter::writeDifference(folder.file("no/such/folder.png"), w, h, pixels.data(),
                                          error));
  EXPECT_NE(error.find("no/such/folder.png"), std::string::npos) << error;
}

// A result's reference picture is a hard link to the run's shared copy,
// which other results link too: a picture written under its name replaces
// that name alone, never the file the other names lead to.
TEST(PngWriterTest, PictureWrittenOverAHardLinkLeavesTheSharedFileAlone) {
  TempFolder folder;
  std::string error;
  const std::vector<std::uint8_t> white(4 * 4 * 4, 255),
      black = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  const std::string shared = folder.file("shared.png"), link = folder.file("link.png");
  ASSERT_TRUE(PngWriter::writeRGB(shared, 4, 4, white.data(), error)) << error;
  ASSERT_EQ(link_(shared, link), 0);
  ASSERT_TRUE(PngWriter::writeRGB(link, 2, 2, black.data(), error)) << error;
  cimg_library::CImg<unsigned char> kept, written;
  kept.load_png(shared.c_str());
  written.load_png(link.c_str());
  EXPECT_EQ(kept.width(), 4);
  EXPECT_EQ(kept.max(), 255);
  EXPECT_EQ(written.width(), 2);
  EXPECT_EQ(written.max(), 0);
  // Nothing else is left in the folder: no half-written file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                          std::filesystem::directory_iterator()),
            2);
}

}  // namespace
