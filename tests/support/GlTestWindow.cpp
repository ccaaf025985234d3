#include "GlTestWindow.h"

#include <FL/Fl.H>

#include <chrono>

GlTestWindow::GlTestWindow(int w, int h) : Fl_Gl_Window(0, 0, w, h, "test") {
  // The view's mode (an alpha channel beside colour, double buffering and
  // depth), so tests and benchmarks draw into the framebuffer users have.
  mode(FL_RGB | FL_ALPHA | FL_DOUBLE | FL_DEPTH);
  end();
  show();
  waitFor([](void* self) { return static_cast<Fl_Window*>(self)->shown() != 0; }, this);
  make_current();
}

bool waitFor(bool (*done)(void*), void* data) {
  auto start = std::chrono::steady_clock::now();
  while (!done(data)) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) return false;
    Fl::wait(0.01);
  }
  return true;
}

void pumpEvents(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) Fl::wait(0.005);
}
