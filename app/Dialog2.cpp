#include "Dialog2.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <climits>
#include <cstdlib>

namespace {
void onOk(Fl_Widget*, void* dialog) { static_cast<Dialog2*>(dialog)->done = true; }
}  // namespace

int Dialog2::askQuality() {
  done = false;
  cancelled = false;
  // The window must be a top-level window, not a child of this (unshown)
  // group. Creating it makes it the current group, so the widgets below
  // become its children.
  Fl_Group::current(nullptr);
  auto* window = new Fl_Window(200, 100, "Enter JPEG quality setting");
  auto* prompt = new Fl_Text_Display(100, 20, 0, 0, "Enter JPEG quality setting");
  auto* input = new Fl_Int_Input(85, 30, 30, 20);
  input->value("95");
  auto* ok = new Fl_Button(75, 60, 50, 20, "Ok");
  ok->callback(onOk, this);
  window->end();
  window->show();
  prompt->show();
  input->show();
  ok->show();

  // Not modal: the main window keeps working meanwhile. Closing the prompt
  // with the window manager hides it, which ends the wait as a cancel. The
  // wait is bounded: "Ok" pressed from a timer (or any callback that is not
  // an X event) would otherwise leave the loop asleep until the next event.
  while (!done && window->shown()) Fl::wait(0.1);
  if (!done) cancelled = true;

  end();  // leave the toolkit with no current group
  // The leading number of the text; an empty field gives 0, and a number
  // beyond int's range its nearest end, for the caller to refuse.
  long number = strtol(input->value(), nullptr, 10);
  int quality = static_cast<int>(number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : number);
  delete window;
  return quality;
}
