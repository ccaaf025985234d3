// The yardstick of the start-up benchmark: the least a toolkit OpenGL
// program does before its first frame. A window of the workbench's size
// holding an OpenGL view of the same size as the workbench's, which clears
// and draws one lit sphere.
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>
#include <FL/glut.H>

namespace {
class SphereView : public Fl_Gl_Window {
 public:
  SphereView(int x, int y, int w, int h) : Fl_Gl_Window(x, y, w, h) {}
  void draw() override {
    if (!valid()) {
      glViewport(0, 0, w(), h());
      glEnable(GL_DEPTH_TEST);
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glutSolidSphere(1, 32, 32);
  }
};
}  // namespace

int main(int argc, char** argv) {
  Fl::gl_visual(FL_RGB);
  Fl::visual(FL_DOUBLE);
  Fl_Window window(800, 625, "Trivial");
  SphereView view(250, 25, 550, 600);
  window.end();
  window.show(argc, argv);
  return Fl::run();
}
