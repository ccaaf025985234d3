#include "DifferenceImage.h"

#include <cstring>
#include <new>

#include "PixelDifference.h"

namespace {
// The layout common drivers (llvmpipe among them) keep colour in.
const GLenum kFormat = GL_BGRA;
const GLenum kType = GL_UNSIGNED_INT_8_8_8_8_REV;
}  // namespace

DifferenceImage::DifferenceImage()
    : width(0), height(0), framebuffer(0), colour(0), frameWidth(0), frameHeight(0) {}

DifferenceImage::~DifferenceImage() {
  if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
  if (colour != 0) glDeleteTextures(1, &colour);
}

bool DifferenceImage::resize(int w, int h) {
  const size_t bytes = size_t(w) * size_t(h) * 4;
  try {
    first.resize(bytes);
    second.resize(bytes);
  } catch (const std::bad_alloc&) {
    std::vector<std::uint8_t>().swap(first);
    std::vector<std::uint8_t>().swap(second);
    width = height = 0;
    return false;
  }
  width = w;
  height = h;
  return true;
}

// Framebuffer objects came with OpenGL 3.0; every driver of this century
// has them, but an old one only loses speed, not the picture.
bool DifferenceImage::offScreen() const {
  return glGenFramebuffers && glBindFramebuffer && glBlitFramebuffer && glGenRenderbuffers;
}

// Both passes go to the back buffer, one after the other. The window's own
// framebuffer is rasterised upside down compared with a framebuffer object,
// and a pass drawn off the screen rounds a few interpolated values
// differently: two identical programs would then differ there.
void DifferenceImage::beginSecondPass() {
  readInto(first);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A colour texture of the view's size, which carries the picture back to
// the screen.
void DifferenceImage::makePictureFrame() {
  if (framebuffer != 0 && frameWidth == width && frameHeight == height) return;
  GLint savedTexture, savedReadFramebuffer;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedReadFramebuffer);

  if (colour == 0) glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  // An unsized internal format lets the driver keep the texture in the
  // layout it is given, so reading and uploading it are copies.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, kFormat, kType, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (framebuffer == 0) glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  frameWidth = width;
  frameHeight = height;

  glBindFramebuffer(GL_READ_FRAMEBUFFER, savedReadFramebuffer);
  glBindTexture(GL_TEXTURE_2D, savedTexture);
}

void DifferenceImage::read() { readInto(second); }

void DifferenceImage::readInto(std::vector<std::uint8_t>& frame) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, width);
  glReadPixels(0, 0, width, height, kFormat, kType, frame.data());
}

void DifferenceImage::draw() {
  // The picture goes into `second` upside down, its top row first: the
  // blit from a texture to the window then needs no flip on drivers whose
  // window rows run from the top, and becomes a plain copy. Rows are taken
  // in pairs from the outside in, so `first` holds one row of the picture
  // at a time and nothing is overwritten before it is read.
  const size_t row = size_t(width) * 4;
  for (int top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
    std::uint8_t* firstTop = first.data() + top * row;
    std::uint8_t* secondTop = second.data() + top * row;
    std::uint8_t* firstBottom = first.data() + bottom * row;
    std::uint8_t* secondBottom = second.data() + bottom * row;
    if (top == bottom) {
      differencePixels(firstTop, secondTop, secondTop, width);
      break;
    }
    differencePixels(firstTop, secondTop, firstTop, width);
    differencePixels(firstBottom, secondBottom, secondTop, width);
    std::memcpy(secondBottom, firstTop, row);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
  if (offScreen()) {
    drawByBlit();
    clearAround();
  } else {
    glClear(GL_COLOR_BUFFER_BIT);
    drawByPixels();
  }
}

// The picture into the second frame's texture (a copy), then a blit of it
// to the draw buffer (another copy), past every per-fragment test, as the
// raw pixels they are.
void DifferenceImage::drawByBlit() {
  makePictureFrame();
  GLint savedTexture, savedReadFramebuffer;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedReadFramebuffer);

  glBindTexture(GL_TEXTURE_2D, colour);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, kFormat, kType, second.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  // Upside down onto the screen, so the picture stands upright.
  glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);

  glBindFramebuffer(GL_READ_FRAMEBUFFER, savedReadFramebuffer);
  glBindTexture(GL_TEXTURE_2D, savedTexture);
}

// The draw buffer's colour cleared outside the picture: what a clear before
// the picture would leave, without making the copy wait for the clear. Two
// strips, right of the picture and above it; both are empty when the view
// fills the window, as it does.
void DifferenceImage::clearAround() {
  const GLint far = 1 << 15;
  GLint savedBox[4];
  glGetIntegerv(GL_SCISSOR_BOX, savedBox);
  const GLboolean savedTest = glIsEnabled(GL_SCISSOR_TEST);
  glEnable(GL_SCISSOR_TEST);
  glScissor(width, 0, far, far);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, height, width, far);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(savedBox[0], savedBox[1], savedBox[2], savedBox[3]);
  if (!savedTest) glDisable(GL_SCISSOR_TEST);
}

// Without framebuffer objects: the rows drawn downwards from the top.
void DifferenceImage::drawByPixels() {
  GLfloat savedZoomX, savedZoomY;
  glGetFloatv(GL_ZOOM_X, &savedZoomX);
  glGetFloatv(GL_ZOOM_Y, &savedZoomY);
  glWindowPos2i(0, height);
  glPixelZoom(1, -1);
  glDrawPixels(width, height, kFormat, kType, second.data());
  glPixelZoom(savedZoomX, savedZoomY);
}
