#include "Texture2D.h"

#include <GL/glu.h>

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Dialogs.h"

// Only the PNG and JPEG decoders, without a display. CImg's generic load()
// is never used: it hands files its decoders reject to outside programs.
#define cimg_display 0
#define cimg_use_png
#define cimg_use_jpeg
#include <CImg.h>

namespace {
enum class ImageKind { Unknown, Png, Jpeg };

// The decoder is chosen by the file's first bytes, not by its name, so a
// misnamed file still loads and anything else is refused before decoding.
ImageKind sniff(std::FILE* file) {
  unsigned char head[8] = {};
  size_t n = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n == 8 && std::memcmp(head, png, 8) == 0) return ImageKind::Png;
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageKind::Jpeg;
  return ImageKind::Unknown;
}

// Deflate packs at most 1032 bytes into one, so a PNG shorter than its
// declared rows over 1032 cannot hold its image. The decoder sets aside
// memory for the declared size before it reads a pixel, and keeps part of it
// when it then fails: a 70-byte file claiming 100000 × 100000 pixels asks for
// tens of gigabytes. Such a header is refused before decoding. Anything this
// does not understand is left to the decoder to refuse.
bool pngFitsFile(std::FILE* file) {
  unsigned char head[26];
  size_t n = std::fread(head, 1, sizeof head, file);
  std::fseek(file, 0, SEEK_END);
  long fileSize = std::ftell(file);
  std::rewind(file);
  if (n != sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0) return true;
  auto word = [&](int at) {
    return double(head[at]) * 16777216 + head[at + 1] * 65536 + head[at + 2] * 256 + head[at + 3];
  };
  const double width = word(16), height = word(20);
  const int depth = head[24], colourType = head[25];
  const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
  if (colourType > 6 || channels[colourType] == 0) return true;
  // Every row starts with its filter byte.
  double rowBytes = std::ceil(width * channels[colourType] * depth / 8) + 1;
  return rowBytes * height <= 1032.0 * fileSize;
}

// The same for a JPEG: Huffman coding spends at least one bit on every 8 × 8
// block, and one component at least covers the whole picture. libjpeg sets
// memory aside for the whole picture before reading the data (for a
// progressive file all of its coefficients, zeroed), so a 250-byte file
// claiming 15625 × 44297 pixels took over 4 GB. Arithmetic coding has no
// such bound; those files, like anything this does not understand, are
// left to the decoder.
bool jpegFitsFile(std::FILE* file) {
  std::fseek(file, 0, SEEK_END);
  const long fileSize = std::ftell(file);
  std::fseek(file, 2, SEEK_SET);
  bool fits = true;
  for (;;) {
    // The decoder skips stray bytes between segments, and so does this.
    int c = std::fgetc(file);
    while (c != 0xFF && c != EOF) c = std::fgetc(file);
    int marker = std::fgetc(file);
    while (marker == 0xFF) marker = std::fgetc(file);
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == EOF || marker == 0xD9 || marker == 0xDA) break;
    const int high = std::fgetc(file), low = std::fgetc(file);
    if (low == EOF) break;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC;
    if (frame) {
      unsigned char f[5];
      if (marker <= 0xC7 && std::fread(f, 1, 5, file) == 5) {
        const double height = f[1] * 256 + f[2], width = f[3] * 256 + f[4];
        fits = std::floor(width / 8) * std::floor(height / 8) <= 8.0 * fileSize;
      }
      break;
    }
    if (std::fseek(file, high * 256 + low - 2, SEEK_CUR) != 0) break;
  }
  std::rewind(file);
  return fits;
}

// Decodes from an open file: CImg's file-name entry points may still hand
// odd JPEGs to an outside converter, the FILE* ones never do. Values come
// back 0-255 also for 16-bit PNGs.
cimg_library::CImg<unsigned short> decode(std::FILE* file, ImageKind kind) {
  cimg_library::CImg<unsigned short> image;
  if (kind == ImageKind::Png) {
    unsigned int bits = 8;
    image.load_png(file, &bits);
    if (bits == 16) image >>= 8;
  } else {
    image.load_jpeg(file);
  }
  return image;
}
}  // namespace

// The parameter is named `image` so the assertion reads as it should.
Texture2D::Texture2D(const char* image, GLenum envMode)
    : textureName(0), envMode(envMode), fileName(image) {
  assert(image != NULL);
  assert(envMode == GL_BLEND || envMode == GL_MODULATE || envMode == GL_REPLACE ||
         envMode == GL_DECAL);
}

Texture2D::~Texture2D() {
  if (textureName != 0) unload();
}

std::vector<unsigned char> Texture2D::loadImageRGB(const char* fileName, int& width, int& height) {
  width = height = 0;
  std::FILE* file = std::fopen(fileName, "rb");
  if (!file) return {};
  cimg_library::CImg<unsigned short> image;
  ImageKind kind = sniff(file);
  if (kind == ImageKind::Png && !pngFitsFile(file)) kind = ImageKind::Unknown;
  if (kind == ImageKind::Jpeg && !jpegFitsFile(file)) kind = ImageKind::Unknown;
  if (kind != ImageKind::Unknown) {
    // A corrupt file is reported like a missing one: the user sees the
    // alert with the file name, the library's own report goes to the console.
    // An image too big for the memory left is refused the same way; it
    // would otherwise pass the loader's callers, which alert nothing for it.
    try {
      image = decode(file, kind);
    } catch (const cimg_library::CImgException&) {
      image.assign();
    } catch (const std::bad_alloc&) {
      image.assign();
    }
  }
  std::fclose(file);
  if (image.is_empty()) return {};

  const int w = image.width(), h = image.height();
  // Grey (and grey with alpha) images have one colour plane: it serves as
  // red, green and blue alike. Planes past the colour ones (alpha) are unused.
  const int colourPlanes = image.spectrum() >= 3 ? 3 : 1;
  std::vector<unsigned char> pixels(size_t(w) * h * 3);
  for (int i = 0; i < h; ++i) {
    unsigned char* row = &pixels[size_t(h - 1 - i) * w * 3];
    for (int j = 0; j < w; ++j)
      for (int c = 0; c < 3; ++c)
        row[j * 3 + c] = static_cast<unsigned char>(image(j, i, 0, colourPlanes == 3 ? c : 0));
  }
  width = w;
  height = h;
  return pixels;
}

void Texture2D::load() {
  // The old texture goes first, so a failed reload leaves an empty texture
  // rather than a stale one.
  if (textureName != 0) unload();
  int width, height;
  std::vector<unsigned char> pixels = loadImageRGB(fileName, width, height);
  if (pixels.empty()) {
    showAlert("Failed to load texture %s.", fileName);
    throw false;
  }
  glGenTextures(1, &textureName);
  glBindTexture(GL_TEXTURE_2D, textureName);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // State of the texture unit, not of this texture: it stays in force for
  // all later fixed-function texturing.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
  // Rows are packed back to back; this unpack state is left in place.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

void Texture2D::use() {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, textureName);
}

void Texture2D::unload() {
  glDeleteTextures(1, &textureName);
  textureName = 0;
}

void buildCubeMap(GLuint& cubeMapTexture, const char* fileName) {
  glBindTexture(GL_TEXTURE_2D, 0);
  // Each reload builds a new cube map; the one before it would otherwise
  // stay alive, unreachable, until the context goes.
  if (cubeMapTexture != 0) {
    glDeleteTextures(1, &cubeMapTexture);
    cubeMapTexture = 0;
  }
  int width, height;
  std::vector<unsigned char> pixels = Texture2D::loadImageRGB(fileName, width, height);
  if (pixels.empty()) {
    showAlert("Failed to load texture %s.", fileName);
    throw false;
  }
  glEnable(GL_TEXTURE_CUBE_MAP);
  glGenTextures(1, &cubeMapTexture);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cubeMapTexture);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // The same values the 2D texture's load leaves behind, set again for this
  // image: a file that changed size in between must not be read with the
  // old row length, which would run past the end of the pixels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
  const GLenum faces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                           GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                           GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
  // Level 0 only: with these filters OpenGL samples the base level and
  // nothing else, so a mipmap chain would be built on every load and never
  // read.
  for (GLenum face : faces)
    glTexImage2D(face, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}
