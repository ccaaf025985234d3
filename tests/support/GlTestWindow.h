#pragma once

#include <FL/Fl_Gl_Window.H>

// A shown OpenGL window whose context is current once the constructor
// returns, for tests that need real GL state and pixels. draw() does nothing:
// the tests draw themselves and read back before any swap.
class GlTestWindow : public Fl_Gl_Window {
 public:
  GlTestWindow(int w = 64, int h = 64);
  void draw() override {}
};

// Runs the toolkit's event loop until `done` returns true or about two
// seconds have passed; returns whether `done` came true.
bool waitFor(bool (*done)(void*), void* data);
// Processes pending events for a short while (draws, resizes).
void pumpEvents(double seconds = 0.05);
