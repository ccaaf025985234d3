/*
 * Tests image loading and GL textures in a real context: Texture2D::loadImageRGB decoding PNG and
 * JPEG into packed RGB rows from the bottom up, Texture2D load and use, buildCubeMap's faces, the
 * alerts and empty results on unreadable files, and the filter, wrap and mip-level parameters. The
 * suite opens one GlTestWindow, and each test makes it current and gets a fresh temporary
 * directory for the images it writes with CImg. Failures are seen through the alerts
 * ScriptedDialogs records and the bool that load and buildCubeMap throw. TearDown turns the
 * texture targets off and puts the unpack state back to GL's defaults, so no test inherits what
 * another left.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlTestWindow.h"
#include "ScriptedDialogs.h"
#include "Texture2D.h"

// The tests write their images with the same library, through its PNG and
// JPEG encoders only.
#define cimg_display 0
#define cimg_use_png
#define cimg_use_jpeg
#include <CImg.h>

namespace {
using Image = cimg_library::CImg<unsigned short>;
using Bytes = std::vector<unsigned char>;

// A 3 × 2 image with its channels given row by row, top row first.
Image image3x2(int channels, const std::vector<int>& values) {
  // Values are taken with x changing fastest and the channel innermost, so values must hold 6 ×
  // channels entries, the top row first.
  Image image(3, 2, 1, channels);
  size_t k = 0;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < channels; ++c) image(x, y, 0, c) = values[k++];
  return image;
}

// An 8 × 8 image: red, green / blue, white quadrants (top row first).
Image quadrants() {
  Image image(8, 8, 1, 3, 0);
  cimg_forXY(image, x, y) {
    // Each 4 × 4 quadrant gets one solid colour, so box filtering inside a quadrant keeps that
    // colour.
    bool right = x >= 4, bottom = y >= 4;
    unsigned short rgb[3] = {0, 0, 0};
    if (!right && !bottom) rgb[0] = 255;
    if (right && !bottom) rgb[1] = 255;
    if (!right && bottom) rgb[2] = 255;
    if (right && bottom) rgb[0] = rgb[1] = rgb[2] = 255;
    for (int c = 0; c < 3; ++c) image(x, y, 0, c) = rgb[c];
  }
  return image;
}

class TextureGLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A single window serves the whole suite; glewInit needs its context to exist.
    window = new GlTestWindow(64, 64);
    ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }
  void SetUp() override {
    // Made current again for each test, as GL calls go to whichever context is current.
    window->make_current();
    char pattern[] = "/tmp/texture-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // load leaves unpack alignment 1 and the image's row length set, as a later test shows; these
    // lines restore GL's defaults of 4 and 0.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::filesystem::remove_all(dir);
  }

  std::string path(const char* name) { return dir + "/" + name; }
  // A bytesPerValue of 2 writes a 16-bit PNG.
  std::string png(const char* name, const Image& image, unsigned bytesPerValue = 1) {
    std::string p = path(name);
    image.save_png(p.c_str(), bytesPerValue);
    return p;
  }
  std::string jpeg(const char* name, const Image& image) {
    std::string p = path(name);
    // Quality 100 keeps JPEG's losses small enough for the colour tolerances.
    image.save_jpeg(p.c_str(), 100);
    return p;
  }
  std::string raw(const char* name, const std::string& bytes) {
    std::string p = path(name);
    // Writes arbitrary bytes for the malformed and non-image files.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  static GlTestWindow* window;
  std::string dir;
  ScriptedDialogs dialogs;
};
GlTestWindow* TextureGLTest::window = nullptr;

TEST_F(TextureGLTest, ImagesComeOutAsPackedRgbBottomRowFirst) {
  // The bottom row's values 11 to 19 come first, then the top row's 1 to 9, although image3x2 is
  // given the top row first.
  const Bytes rgb = {11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // A grey value is copied into all three channels; the bottom row 4, 5, 6 becomes 4 4 4 5 5 5 6 6
  // 6.
  const Bytes grey = {4, 4, 4, 5, 5, 5, 6, 6, 6, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  struct Case {
    const char* what;
    Image image;
    unsigned bytesPerValue;
    // A reference to rgb or grey, which are declared before the array and so outlive it.
    const Bytes& expected;
  } cases[] = {
      {"rgb", image3x2(3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}), 1, rgb},
      {"rgba drops alpha", image3x2(4, {1,  2,  3,  200, 4,  5,  6,  201, 7,  8,  9,  202,
                                        11, 12, 13, 203, 14, 15, 16, 204, 17, 18, 19, 205}),
       1, rgb},
      {"grey", image3x2(1, {1, 2, 3, 4, 5, 6}), 1, grey},
      {"grey with alpha", image3x2(2, {1, 90, 2, 91, 3, 92, 4, 93, 5, 94, 6, 95}), 1, grey},
      // 16 bits per channel: the high byte is the 8-bit value.
      {"16-bit rgb",
       image3x2(3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}) * 257, 2, rgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = png("image.png", c.image, c.bytesPerValue);
    int width = -1, height = -1;
    Bytes pixels = Texture2D::loadImageRGB(file.c_str(), width, height);
    // Starting at -1 shows that the loader writes both dimensions.
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(pixels, c.expected);
  }
}

TEST_F(TextureGLTest, TheDecoderFollowsTheFileContentNotItsName) {
  // Resized to 32 × 32, each quadrant is 16 × 16 texels.
  Image picture = quadrants().resize(32, 32);  // big blocks survive JPEG's losses
  // A JPEG named .png and a PNG named .jpg, beside a correctly named JPEG.
  for (const std::string& file :
       {jpeg("photo.jpg", picture), jpeg("photo.png", picture), png("picture.jpg", picture)}) {
    SCOPED_TRACE(file);
    int width = 0, height = 0;
    Bytes pixels = Texture2D::loadImageRGB(file.c_str(), width, height);
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 32);
    ASSERT_EQ(pixels.size(), 32u * 32 * 3);
    // Bottom-left block is blue, top-left red (buffer rows run bottom up).
    const unsigned char* bottomLeft = &pixels[(8 * 32 + 8) * 3];
    // Row 24 from the bottom is row 7 from the top, inside the red top-left quadrant.
    const unsigned char* topLeft = &pixels[(24 * 32 + 8) * 3];
    EXPECT_NEAR(bottomLeft[2], 255, 3);
    EXPECT_NEAR(bottomLeft[0], 0, 3);
    EXPECT_NEAR(topLeft[0], 255, 3);
    EXPECT_NEAR(topLeft[2], 0, 3);
  }
}

TEST_F(TextureGLTest, TheTextureShowsTheImageAndLeavesTheStateTheCubeMapUses) {
  std::string file = png("quadrants.png", quadrants());
  // The name stays zero until load runs.
  Texture2D texture(file.c_str(), GL_REPLACE);
  EXPECT_EQ(texture.getTextureName(), 0u);
  texture.load();
  EXPECT_TRUE(dialogs.alerts.empty());
  ASSERT_NE(texture.getTextureName(), 0u);

  GLint value = 0;
  // load leaves no 2D texture bound.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(value, 0);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
  EXPECT_EQ(value, GL_REPLACE);
  // Alignment 1 and a row length of 8, the image's width, are left behind; the cube map test
  // depends on buildCubeMap coping with this leftover row length.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 1);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &value);
  EXPECT_EQ(value, 8);

  // A quad over the whole window, texture bottom-left at the window's
  // bottom-left; the material colour must not show with GL_REPLACE.
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glClear(GL_COLOR_BUFFER_BIT);
  // The grey glColor would show if the texture did not replace the fragment colour.
  texture.use();
  glColor3f(0.2f, 0.2f, 0.2f);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);

  struct Probe {
    int x, y;
    unsigned char r, g, b;
  } probes[] = {{12, 52, 255, 0, 0},       // top left: red
                {52, 52, 0, 255, 0},       // top right: green
                {12, 12, 0, 0, 255},       // bottom left: blue
                {52, 12, 255, 255, 255}};  // bottom right: white
  for (const Probe& p : probes) {
    unsigned char rgb[3] = {};
    glReadPixels(p.x, p.y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    EXPECT_EQ(rgb[0], p.r) << p.x << "," << p.y;
    EXPECT_EQ(rgb[1], p.g) << p.x << "," << p.y;
    EXPECT_EQ(rgb[2], p.b) << p.x << "," << p.y;
  }
}

TEST_F(TextureGLTest, TheCubeMapHasTheImageOnEveryFace) {
  std::string big = png("big.png", quadrants());
  // Faces must be square; every byte differs, so any misplaced row shows.
  Image distinct(4, 4, 1, 3);
  int next = 1;
  cimg_forXYC(distinct, x, y, c) distinct(x, y, 0, c) = next++;
  std::string small = png("small.png", distinct);
  // The 8-wide 2D texture leaves its row length behind; the cube map must
  // still read its 4-wide image as packed rows.
  Texture2D texture(big.c_str(), GL_MODULATE);
  texture.load();
  GLuint cube = 0;
  buildCubeMap(cube, small.c_str());
  EXPECT_TRUE(dialogs.alerts.empty());
  ASSERT_NE(cube, 0u);
  // The cube map target stays enabled after the build, yet nothing is left bound to it.
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
  GLint binding = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
  EXPECT_EQ(binding, 0);
  glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &binding);
  EXPECT_EQ(binding, 0);

  int width, height;
  // The faces must equal the same packed, bottom-up bytes the loader returns.
  Bytes expected = Texture2D::loadImageRGB(small.c_str(), width, height);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  // Pack alignment 1 makes the read-back rows tightly packed whatever their width.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The six face enums are consecutive from +X to -Z.
  for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
       ++face) {
    SCOPED_TRACE(face - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    Bytes level0(expected.size());
    glGetTexImage(face, 0, GL_RGB, GL_UNSIGNED_BYTE, level0.data());
    EXPECT_EQ(level0, expected);
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

  // A rebuild replaces the cube map and deletes the old one.
  GLuint old = cube;
  buildCubeMap(cube, small.c_str());
  EXPECT_NE(cube, 0u);
  // GL may hand out the old name again, so deletion is checked only when a different name comes
  // back.
  if (cube != old) {
    EXPECT_FALSE(glIsTexture(old));
  }
  glDeleteTextures(1, &cube);
}

// The run folder's image serves both the mipmapped texture and the cube
// map, whose faces must be square.
TEST_F(TextureGLTest, TheShippedCheckersImageBuildsTheCubeMap) {
  const char* file = VEXEL_RUN_DIR "/checkers.png";
  int width = 0, height = 0;
  Bytes pixels = Texture2D::loadImageRGB(file, width, height);
  EXPECT_EQ(width, height);
  // width & (width - 1) clears the lowest set bit; it is zero for a power of two, for example 256
  // & 255.
  EXPECT_EQ(width & (width - 1), 0) << "a power of two";
  Texture2D texture(file, GL_REPLACE);
  texture.load();
  GLuint cube = 0;
  buildCubeMap(cube, file);
  EXPECT_TRUE(dialogs.alerts.empty());
  GLint faceWidth = 0;
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  // Checks the width of one face, the last in enum order.
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_WIDTH, &faceWidth);
  EXPECT_EQ(faceWidth, width);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glDeleteTextures(1, &cube);
}

// Fakes of the outside converters the image library can fall back on: if
// either ever runs, it leaves a mark.
class NoOutsideProcess {
 public:
  // Writes scripts named convert, gm and magick into dir/bin; each touches the mark file and exits
  // 1. Putting bin first on PATH makes any call to those tools run the fakes.
  explicit NoOutsideProcess(const std::string& dir) : bin(dir + "/bin"), mark(dir + "/ran") {
    std::filesystem::create_directory(bin);
    for (const char* tool : {"convert", "gm", "magick"}) {
      std::string script = bin + "/" + tool;
      std::ofstream(script) << "#!/bin/sh\ntouch '" << mark << "'\nexit 1\n";
      std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    oldPath = getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  // Restores the PATH saved in the constructor.
  ~NoOutsideProcess() { setenv("PATH", oldPath.c_str(), 1); }
  bool ran() const { return std::filesystem::exists(mark); }

 private:
  std::string bin, mark, oldPath;
};

TEST_F(TextureGLTest, AnUnreadableImageIsAlertedAndLeavesTheTextureEmpty) {
  NoOutsideProcess guard(dir);
  std::string valid = png("valid.png", quadrants());
  std::string validBytes;
  {
    std::ifstream in(valid, std::ios::binary);
    validBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A missing file, an empty one, plain text, a BMP-like start, the valid PNG's first eight bytes
  // followed by junk, half of the valid PNG, and a .jpg of four start bytes followed by junk.
  const std::string files[] = {
      path("missing.png"),
      raw("empty.png", ""),
      raw("text.png", "just some text, not an image\n"),
      raw("bitmap.bmp", "BM6 of a format the program does not read"),
      raw("corrupt.png", validBytes.substr(0, 8) + std::string(200, 'x')),
      raw("truncated.png", validBytes.substr(0, validBytes.size() / 2)),
      raw("corrupt.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'x')),
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    dialogs.alerts.clear();
    Texture2D texture(file.c_str(), GL_REPLACE);
    // load alerts once and throws a bool, and the texture name stays zero.
    EXPECT_THROW(texture.load(), bool);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0], "Failed to load texture " + file + ".");
    EXPECT_EQ(texture.getTextureName(), 0u);

    dialogs.alerts.clear();
    GLuint cube = 0;
    // buildCubeMap fails the same way and leaves the cube name at zero.
    EXPECT_THROW(buildCubeMap(cube, file.c_str()), bool);
    EXPECT_EQ(cube, 0u);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0], "Failed to load texture " + file + ".");
  }
  // No fake ran, so the loader never handed any of these files to an outside program.
  EXPECT_FALSE(guard.ran());
}

// The user deletes the image and reloads: neither the texture nor the cube
// map keeps the old picture.
TEST_F(TextureGLTest, AFailedReloadDropsTheOldTextureAndCubeMap) {
  std::string file = png("checkers.png", quadrants());
  Texture2D texture(file.c_str(), GL_REPLACE);
  texture.load();
  GLuint cube = 0;
  buildCubeMap(cube, file.c_str());
  GLuint oldTexture = texture.getTextureName(), oldCube = cube;
  ASSERT_TRUE(glIsTexture(oldTexture));
  ASSERT_TRUE(glIsTexture(oldCube));

  // With the file gone both reloads fail, and the GL objects from the earlier load must be
  // deleted, not kept.
  std::filesystem::remove(file);
  EXPECT_THROW(texture.load(), bool);
  EXPECT_THROW(buildCubeMap(cube, file.c_str()), bool);
  EXPECT_EQ(texture.getTextureName(), 0u);
  EXPECT_EQ(cube, 0u);
  EXPECT_FALSE(glIsTexture(oldTexture));
  EXPECT_FALSE(glIsTexture(oldCube));
}
}  // namespace

// What the texture hands to the sampler: smooth magnification, the nearest
// mip level smoothed within, repeating in both directions, and a full chain
// of levels each the box-filtered half of the one above; the cube map
// smooths without levels.
TEST_F(TextureGLTest, FiltersWrapAndMipLevelsOfTheTextureAndTheCubeMap) {
  // The path string lives until the end of the test.
  const std::string file = png("quadrants.png", quadrants());  // outlives the texture
  Texture2D texture(file.c_str(), GL_MODULATE);
  texture.load();
  glBindTexture(GL_TEXTURE_2D, texture.getTextureName());
  struct Parameter {
    GLenum name;
    GLint value;
  };
  for (Parameter p :
       {Parameter{GL_TEXTURE_MAG_FILTER, GL_LINEAR},
        Parameter{GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST},
        Parameter{GL_TEXTURE_WRAP_S, GL_REPEAT}, Parameter{GL_TEXTURE_WRAP_T, GL_REPEAT}}) {
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, p.name, &value);
    EXPECT_EQ(value, p.value) << std::hex << p.name;
  }

  // Levels 8, 4, 2 and 1 texels wide; the quadrants stay whole down to 2 × 2
  // and meet in their mean at 1 × 1.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  Bytes level0(8 * 8 * 3);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, level0.data());
  for (int level = 0, size = 8; level <= 3; ++level, size /= 2) {
    SCOPED_TRACE(level);
    GLint w = -1, h = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, size);
    EXPECT_EQ(h, size);
    Bytes texels(static_cast<size_t>(size) * size * 3);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // For size 2 the step is 4, so texel (x, y) is compared with level-0 texel (4x, 4y), the
    // corner of its quadrant.
    int step = 8 / size;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        for (int c = 0; c < 3; ++c) {
          int value = texels[(static_cast<size_t>(y) * size + x) * 3 + c];
          if (size >= 2)
            EXPECT_EQ(value, level0[(static_cast<size_t>(y * step) * 8 + x * step) * 3 + c]);
          else
            EXPECT_NEAR(value, 127.5, 1);
        }
  }
  GLint below = -1;
  // A width of zero at level 4 shows that no level exists past 1 × 1.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 4, GL_TEXTURE_WIDTH, &below);
  EXPECT_EQ(below, 0);  // no level past 1 × 1
  glBindTexture(GL_TEXTURE_2D, 0);

  GLuint cube = 0;
  buildCubeMap(cube, png("square.png", quadrants()).c_str());
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  // The cube map minifies linearly without mip levels.
  for (Parameter p :
       {Parameter{GL_TEXTURE_MAG_FILTER, GL_LINEAR}, Parameter{GL_TEXTURE_MIN_FILTER, GL_LINEAR}}) {
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, p.name, &value);
    EXPECT_EQ(value, p.value) << std::hex << p.name;
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glDeleteTextures(1, &cube);
  EXPECT_TRUE(dialogs.alerts.empty());
}
