// Preloaded (LD_PRELOAD) into a program to time its start-up: the first
// buffer swap of any OpenGL window shows the first drawn frame, so the hook
// lets that swap happen, waits for the drawing to finish and ends the
// process at once. The launcher's clock from exec to exit is then the time
// to the first frame.
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <unistd.h>

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
  using Swap = void (*)(Display*, GLXDrawable);
  static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  real(display, drawable);
  glFinish();
  XSync(display, False);
  _exit(0);
}
