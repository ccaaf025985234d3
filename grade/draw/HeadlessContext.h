#pragma once

#include <GL/glew.h>

#include <string>

// An OpenGL compatibility context with no window and no X server (EGL on
// Mesa's surfaceless platform), drawing into a framebuffer object with a
// colour and a depth buffer of the given size. Made current on creation.
class HeadlessContext {
 public:
  HeadlessContext();
  ~HeadlessContext();
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  // Creates the context and the framebuffer and binds the framebuffer with
  // the window's start-up state (depth test, smooth shading, normalised
  // normals). Returns false with a message in `error` when this machine
  // cannot give one.
  bool create(int width, int height, std::string& error);
  int width() const { return w; }
  int height() const { return h; }

 private:
  void destroy();

  void* display;  // EGLDisplay
  void* context;  // EGLContext
  GLuint framebuffer;
  GLuint colorBuffer;
  GLuint depthBuffer;
  int w, h;
};
