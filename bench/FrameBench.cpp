// How much the view adds to a frame: the same geometry drawn through the
// real VexelView (toolkit redraw, camera, model) and through a bare GLX loop
// in a plain X window of the same size, alternately in one run, so both see
// the same machine load. Prints the median frame times and the median of
// the ratios of alternating blocks.
#include <GL/glew.h>
// glew.h must come before the other GL headers.
#include <FL/Fl.H>
#include <FL/glut.H>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BlockRatio.h"
#include "Model.h"
#include "VexelView.h"

namespace {
const int kWidth = 550, kHeight = 600;
const int kRuns = 20;  // frames per block

// The geometry both loops draw: a lit, finely tessellated sphere over a floor.
void drawGeometry() {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const float position[4] = {5, 10, 10, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glutSolidSphere(2, 64, 64);
  glBegin(GL_QUADS);
  glNormal3f(0, 1, 0);
  glVertex3f(-10, -2, 10);
  glVertex3f(10, -2, 10);
  glVertex3f(10, -2, -10);
  glVertex3f(-10, -2, -10);
  glEnd();
}

class BenchModel : public Model {
 public:
  BenchModel() : Model("Bench") {}
  void draw() override { drawGeometry(); }
};

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A plain X window with a GLX context, set up the way the view sets itself
// up, drawing with the same camera numbers.
struct BareWindow {
  Display* display;
  Window window;
  GLXContext context;

  BareWindow() {
    display = XOpenDisplay(nullptr);
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    XSetWindowAttributes wa = {};
    wa.colormap =
        XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, kWidth, kHeight, 0,
                           visual->depth, InputOutput, visual->visual, CWColormap, &wa);
    XMapWindow(display, window);
    XSync(display, False);
    context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
  }
  ~BareWindow() {
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  double frame() {
    auto start = Clock::now();
    glXMakeCurrent(display, window, context);
    glViewport(0, 0, kWidth, kHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40, double(kWidth) / kHeight, 1, 300);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 10, 17.3205, 0, 0, 0, 0, 0.866025, -0.5);
    drawGeometry();
    glXSwapBuffers(display, window);
    glFinish();
    return msSince(start);
  }
};
}  // namespace

int main() {
  BenchModel model;
  VexelView view(0, 0, kWidth, kHeight, "bench");
  view.setModel(&model);
  view.show();
  for (int i = 0; i < 20; ++i) Fl::wait(0.01);

  BareWindow bare;
  glXMakeCurrent(bare.display, bare.window, bare.context);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);

  auto viewFrame = [&view] {
    auto start = Clock::now();
    view.redraw();
    Fl::flush();
    view.make_current();
    glFinish();
    return msSince(start);
  };
  auto bareFrame = [&bare] { return bare.frame(); };
  // The first frames warm up caches and the JIT.
  for (int i = 0; i < 20; ++i) {
    viewFrame();
    bareFrame();
  }
  BlockRatio r = alternatingBlocks(kRuns, viewFrame, bareFrame);
  printf("frame %dx%d, %d blocks of %d frames each, alternately\n", kWidth, kHeight, kBlocks,
         kRuns);
  printf("%-28s %10s %10s %8s %8s\n", "figure", "view ms", "bare ms", "ratio", "target");
  printf("%-28s %10.3f %10.3f %8.3f %8s\n", "stand-in frame vs bare GLX", r.a, r.b, r.median,
         "<= 1.10");
  printResult("frame_view_vs_bare_glx", r, "<=1.10");
  return 0;
}
