/*
 * Opens the X display with up to forty tries 50 ms apart, about two seconds in all, before giving
 * up.
 */
#include "DisplayConnection.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <unistd.h>

bool connectToDisplay() {
  // Already connected, so no second connection is opened.
  if (fl_display) return true;
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) {
      fl_open_display(display);
      return true;
    }
    usleep(50000);
  }
  return false;
}
