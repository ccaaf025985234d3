#pragma once

#include <FL/Fl_Group.H>

// The JPEG quality prompt. The group itself is never shown; it only holds
// the prompt's state while the prompt's own window is up.
class Dialog2 : public Fl_Group {
 public:
  Dialog2() : Fl_Group(0, 0, 0, 0, "ok") {}
  ~Dialog2() override = default;

  // Shows "Enter JPEG quality setting" with "95" filled in and waits, running
  // the toolkit's event loop, until "Ok" is pressed or the window is closed.
  // Returns the entered number as typed (0 for an empty field); the caller
  // checks its range.
  int askQuality();

  bool done = false;
  // Set when the window was closed without "Ok": nothing should be saved.
  bool cancelled = false;
};
