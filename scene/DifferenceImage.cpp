#include "DifferenceImage.h"

#include <new>

#include "PixelDifference.h"

namespace {
// The layout common drivers (llvmpipe among them) keep colour in: four
// bytes a pixel, blue, green, red, alpha in memory. Where the framebuffer
// has an alpha channel, as the view's has, reading it is a copy.
const GLenum kFormat = GL_BGRA;
const GLenum kType = GL_UNSIGNED_INT_8_8_8_8_REV;
}  // namespace

DifferenceImage::DifferenceImage()
    : width(0),
      height(0),
      secondOffScreen(false),
      framebuffer(0),
      colour(0),
      depth(0),
      frameWidth(0),
      frameHeight(0),
      frameComplete(false),
      savedDrawFramebuffer(0),
      savedClipOrigin(GL_LOWER_LEFT),
      savedClipDepth(GL_NEGATIVE_ONE_TO_ONE) {}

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

// Framebuffer objects came with OpenGL 3.0 and the clip origin with 4.5;
// a driver without them only loses speed, not the picture.
bool DifferenceImage::canDrawOffScreen() const {
  return glGenFramebuffers && glBindFramebuffer && glBlitFramebuffer && glGenRenderbuffers &&
         glClipControl && (GLEW_VERSION_4_5 || GLEW_ARB_clip_control);
}

// The window's framebuffer is stored top row first, and the driver draws
// into it upside down; a framebuffer object drawn with the clip origin at
// the upper left is stored and drawn the same way, with the same edge rule
// and the same front faces, so it holds the very pixels the window would.
// A framebuffer object drawn the ordinary way rounds a few interpolated
// values differently, and two identical programs would differ there. The
// depth buffer has the window's precision, so the same surfaces win.
bool DifferenceImage::makeFrame() {
  if (framebuffer != 0 && frameWidth == width && frameHeight == height) return frameComplete;
  GLint savedTexture, savedRenderbuffer, savedFramebuffer, depthBits;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &savedRenderbuffer);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer);
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);

  if (colour == 0) glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  // An unsized internal format lets the driver keep the texture in the
  // layout it is given, so reading and uploading it are copies.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, kFormat, kType, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (depth == 0) glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  const GLenum depthFormat = depthBits <= 16   ? GL_DEPTH_COMPONENT16
                             : depthBits <= 24 ? GL_DEPTH_COMPONENT24
                                               : GL_DEPTH_COMPONENT32;
  glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
  if (framebuffer == 0) glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  frameComplete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, savedFramebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, savedRenderbuffer);
  glBindTexture(GL_TEXTURE_2D, savedTexture);
  // An incomplete object is remembered with its size: every frame at that
  // size draws in the back buffer, and the next change of size tries again.
  frameWidth = width;
  frameHeight = height;
  return frameComplete;
}

void DifferenceImage::beginSecondPass() {
  secondOffScreen = canDrawOffScreen() && makeFrame();
  if (!secondOffScreen) {
    readInto(first);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDrawFramebuffer);
  glGetIntegerv(GL_CLIP_ORIGIN, &savedClipOrigin);
  glGetIntegerv(GL_CLIP_DEPTH_MODE, &savedClipDepth);
  // The back buffer outside the view gets the clear colour now, with the
  // first pass, so that the picture's copy at the end waits for nothing.
  clearAround();
  // Binding another framebuffer sends the first pass to be rasterised
  // while the second is set up.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glClipControl(GL_UPPER_LEFT, static_cast<GLenum>(savedClipDepth));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DifferenceImage::endSecondPass() {
  if (!secondOffScreen) {
    readInto(second);
    return;
  }
  glClipControl(static_cast<GLenum>(savedClipOrigin), static_cast<GLenum>(savedClipDepth));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, savedDrawFramebuffer);
  // Hands the second pass to the drawing threads at once. Reading the
  // window's buffer still waits for both passes: the driver finishes all
  // queued drawing before any read of it.
  glFlush();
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
  const size_t row = size_t(width) * 4;
  if (secondOffScreen) {
    // The second frame's rows run from the top: so do the picture's, and
    // the blit from its texture to the window, whose rows run from the top
    // too, is a plain copy.
    for (int top = 0; top < height; ++top) {
      std::uint8_t* out = second.data() + top * row;
      differencePixels(first.data() + (height - 1 - top) * row, out, out, width);
    }
  } else {
    differencePixels(first.data(), second.data(), second.data(), size_t(width) * height);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
  if (secondOffScreen) {
    drawByBlit();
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
// the picture would leave; the picture itself covers the rest. Two strips,
// right of the picture and above it; both are empty when the view fills the
// window, as it does.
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

// Without the framebuffer object: the rows drawn upwards from the corner.
void DifferenceImage::drawByPixels() {
  GLfloat savedZoomX, savedZoomY;
  glGetFloatv(GL_ZOOM_X, &savedZoomX);
  glGetFloatv(GL_ZOOM_Y, &savedZoomY);
  glWindowPos2i(0, 0);
  glPixelZoom(1, 1);
  glDrawPixels(width, height, kFormat, kType, second.data());
  glPixelZoom(savedZoomX, savedZoomY);
}
