/*
 * Builds an offscreen OpenGL context in create(): a Mesa surfaceless EGL display, a
 * compatibility-profile context made current with no surface, GLEW loaded on it, then a
 * framebuffer object whose colour and depth renderbuffers take the requested size. Each failure
 * after the display is opened calls destroy(), which releases whichever handles are set and resets
 * them, so a half-built object is torn down and the destructor's later call does nothing.
 */
#include "HeadlessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

// Every handle starts empty, so the destructor's destroy() is harmless on an object whose create()
// was never called or failed early.
HeadlessContext::HeadlessContext()
    : display(EGL_NO_DISPLAY),
      context(EGL_NO_CONTEXT),
      framebuffer(0),
      colorBuffer(0),
      depthBuffer(0),
      w(0),
      h(0) {}

HeadlessContext::~HeadlessContext() { destroy(); }

bool HeadlessContext::create(int width, int height, std::string& error) {
  // The extension's entry point is fetched at run time; without it there is no way to ask for the
  // surfaceless platform.
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    error = "EGL cannot choose a platform (no eglGetPlatformDisplayEXT)";
    return false;
  }
  EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
    error = "EGL has no surfaceless display (is Mesa's EGL installed?)";
    return false;
  }
  display = dpy;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = "EGL offers no desktop OpenGL";
    destroy();
    return false;
  }
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  // EGL_NO_CONFIG_KHR asks for a context with no config, as nothing is drawn to an EGL surface;
  // all drawing goes to the framebuffer object built below.
  EGLContext ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (ctx == EGL_NO_CONTEXT) {
    error = "EGL could not create a compatibility-profile OpenGL context";
    destroy();
    return false;
  }
  context = ctx;
  // Current with no draw or read surface, there is no default framebuffer, so nothing is drawn
  // until the framebuffer object is bound.
  if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
    error = "EGL could not make the OpenGL context current";
    destroy();
    return false;
  }

  // Without a GLX display GLEW reports an error after it has loaded every
  // core entry point; what matters is that OpenGL 2.0 is there.
  GLenum glew = glewInit();
  if (glew != GLEW_OK && !GLEW_VERSION_2_0) {
    error = std::string("GLEW failed to initialize: ") +
            reinterpret_cast<const char*>(glewGetErrorString(glew));
    destroy();
    return false;
  }
  // Framebuffer objects are not part of OpenGL 2.0, so their entry point is checked on its own
  // after the version.
  if (!GLEW_VERSION_2_0 || !glGenFramebuffers) {
    error = "the OpenGL context has no shaders or framebuffer objects";
    destroy();
    return false;
  }

  w = width;
  h = height;
  glGenRenderbuffers(1, &colorBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glGenRenderbuffers(1, &depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  // 24-bit depth as the window has, packed with stencil: the layout the
  // grader reads depth back in, so that reading it is a copy.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            depthBuffer);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error = "the OpenGL context cannot draw into a " + std::to_string(w) + "x" + std::to_string(h) +
            " framebuffer";
    destroy();
    return false;
  }
  // Draw and read both go to the one colour attachment, so reading pixels back returns what was
  // just drawn.
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glViewport(0, 0, w, h);

  // The window's view sets these on its new context; the rest is OpenGL's
  // default state in both.
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  return true;
}

void HeadlessContext::destroy() {
  // GL objects go first, while the context is still current, then the context is released and
  // destroyed; after a failed eglMakeCurrent the names are still zero and are skipped.
  if (context != EGL_NO_CONTEXT) {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colorBuffer) glDeleteRenderbuffers(1, &colorBuffer);
    if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
    framebuffer = colorBuffer = depthBuffer = 0;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    context = EGL_NO_CONTEXT;
  }
  if (display != EGL_NO_DISPLAY) {
    eglTerminate(display);
    display = EGL_NO_DISPLAY;
  }
}
