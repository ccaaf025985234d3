#include "WindowIdentity.h"

#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Window.H>

#include <cstddef>

// The icons of packaging/icons, built into the program (app/CMakeLists.txt)
// so that a copy run from a clone shows them as an installed one does.
extern const unsigned char windowIcon48[];
extern const std::size_t windowIcon48Size;
extern const unsigned char windowIcon256[];
extern const std::size_t windowIcon256Size;

void prepareWindowIdentity(Fl_Window* window) {
  window->xclass("vexel");
  Fl_PNG_Image small("vexel-48.png", windowIcon48, static_cast<int>(windowIcon48Size));
  Fl_PNG_Image large("vexel-256.png", windowIcon256, static_cast<int>(windowIcon256Size));
  const Fl_PNG_Image* decoded[2] = {&small, &large};
  const Fl_RGB_Image* icons[2];
  int count = 0;
  // A picture that did not decode is left out rather than shown broken.
  for (const Fl_PNG_Image* icon : decoded)
    if (icon->w() > 0 && icon->d() >= 3) icons[count++] = icon;
  window->icons(icons, count);  // the window keeps copies
}
