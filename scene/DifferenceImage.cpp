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
    : width(0),
      height(0),
      framebuffer(0),
      colour(0),
      depth(0),
      frameWidth(0),
      frameHeight(0),
      savedDrawFramebuffer(0) {}

DifferenceImage::~DifferenceImage() {
  if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
  if (depth != 0) glDeleteRenderbuffers(1, &depth);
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

void DifferenceImage::beginSecondPass() {
  if (offScreen()) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDrawFramebuffer);
    makeSecondFrame();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  } else {
    readInto(first);
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DifferenceImage::endSecondPass() {
  if (offScreen()) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, savedDrawFramebuffer);
}

// A colour texture and a depth buffer of the view's size, the depth with
// as many bits as the view's, so the depth test decides every pixel as it
// would on the screen.
void DifferenceImage::makeSecondFrame() {
  if (framebuffer != 0 && frameWidth == width && frameHeight == height) return;
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  GLint savedTexture, savedRenderbuffer, savedReadFramebuffer;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &savedRenderbuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedReadFramebuffer);

  if (colour == 0) glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  // An unsized internal format lets the driver keep the texture in the
  // layout it is given, so reading and uploading it are copies.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, kFormat, kType, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (depth == 0) glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER,
                        depthBits <= 16   ? GL_DEPTH_COMPONENT16
                        : depthBits <= 24 ? GL_DEPTH_COMPONENT24
                                          : GL_DEPTH_COMPONENT32,
                        width, height);
  if (framebuffer == 0) glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                            depthBits > 0 ? depth : 0);
  frameWidth = width;
  frameHeight = height;

  glBindFramebuffer(GL_READ_FRAMEBUFFER, savedReadFramebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, savedRenderbuffer);
  glBindTexture(GL_TEXTURE_2D, savedTexture);
}

void DifferenceImage::read() {
  if (!offScreen()) {
    readInto(second);
    return;
  }
  // The first read waits until both passes are drawn; the second waits for
  // nothing.
  readInto(first);
  GLint savedReadFramebuffer;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedReadFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  readInto(second);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, savedReadFramebuffer);
}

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
