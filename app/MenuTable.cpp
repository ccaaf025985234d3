/*
 * Defines the menu bar's static item table and the callbacks its rows run. File commands reach the
 * Application through the main window's user data, while reload and the two marker toggles go
 * through instance(). View rows change a shared draw mode, quality level or marker flag and then
 * ask the view to redraw. The "Enable" row has no callback; the animation timer reads its state.
 * Row order must match the MenuRow indices in the header, so adding or moving a row shifts them.
 */
#include "MenuTable.h"

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include "Application.h"
#include "DrawState.h"
#include "VexelView.h"

namespace {
// Most commands find the application as the user data of the menu bar's
// parent, the main window; the marker and reload ones use instance().
Application* owner(Fl_Widget* menuBar) {
  // This cast holds because the constructor registers the window callback with the Application as
  // its user data, and the menu bar is created directly inside that window.
  return static_cast<Application*>(menuBar->parent()->user_data());
}

void onLoadCurve(Fl_Widget* w, void*) { owner(w)->loadCurveFile(); }
void onSaveRay(Fl_Widget* w, void*) { owner(w)->saveRayFile(); }
void onSaveImage(Fl_Widget* w, void*) { owner(w)->saveImage(); }
void onReload(Fl_Widget*, void*) { Application::instance()->reload(); }
void onExit(Fl_Widget* w, void*) { owner(w)->exit(); }

// The redraw makes the new mode show at once; the timer only redraws while animating.
void drawModeCommand(Fl_Widget* w, int mode) {
  setDrawMode(mode);
  owner(w)->view->redraw();
}
void onNormal(Fl_Widget* w, void*) { drawModeCommand(w, Normal); }
void onFlatShaded(Fl_Widget* w, void*) { drawModeCommand(w, FlatShaded); }
void onWireframe(Fl_Widget* w, void*) { drawModeCommand(w, Wireframe); }

// Each quality row is a radio item, so the toolkit has already moved the mark before this runs.
void qualityCommand(Fl_Widget* w, int level) {
  setQuality(level);
  owner(w)->view->redraw();
}
void onHigh(Fl_Widget* w, void*) { qualityCommand(w, High); }
void onMedium(Fl_Widget* w, void*) { qualityCommand(w, Medium); }
void onLow(Fl_Widget* w, void*) { qualityCommand(w, Low); }
void onPoor(Fl_Widget* w, void*) { qualityCommand(w, Poor); }

// The toolkit has already flipped the toggle when the callback runs, so the
// picked item's state is the new one.
bool pickedItemIsOn(Fl_Widget* w) {
  // With no picked item the marker is treated as off.
  const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(w)->mvalue();
  return item && item->value();
}
// This writes the shared draw state that the view reads when it draws, not a field of the
// Application.
void onLightCameraMarkers(Fl_Widget* w, void*) {
  drawState().showLightCameraMarkers = pickedItemIsOn(w);
  Application::instance()->view->redraw();
}
void onNormalMarkers(Fl_Widget* w, void*) {
  drawState().showNormalMarkers = pickedItemIsOn(w);
  Application::instance()->view->redraw();
}
}  // namespace

// clang-format off
Fl_Menu_Item menuTable[] = {
  {"File", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 14, 0},
  {"Load Revolution Curve File", 0, onLoadCurve, nullptr, FL_MENU_DIVIDER, 0, 0, 14, 0},
  {"Save Raytracer File", 0, onSaveRay, nullptr, 0, 0, 0, 14, 0},
  {"Save Image", 0, onSaveImage, nullptr, FL_MENU_DIVIDER, 0, 0, 14, 0},
  {"Reload Textures and Shaders", 0, onReload, nullptr, FL_MENU_DIVIDER, 0, 0, 14, 0},
  {"Exit", 0, onExit, nullptr, 0, 0, 0, 14, 0},
  {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
  {"View", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 14, 0},
  {"Normal", 0, onNormal, nullptr, FL_MENU_RADIO | FL_MENU_VALUE, 0, 0, 14, 0},
  {"Flat Shaded", 0, onFlatShaded, nullptr, FL_MENU_RADIO, 0, 0, 14, 0},
  {"Wireframe", 0, onWireframe, nullptr, FL_MENU_RADIO | FL_MENU_DIVIDER, 0, 0, 14, 0},
  {"High Quality", 0, onHigh, nullptr, FL_MENU_RADIO, 0, 0, 14, 0},
  {"Medium Quality", 0, onMedium, nullptr, FL_MENU_RADIO | FL_MENU_VALUE, 0, 0, 14, 0},
  {"Low Quality", 0, onLow, nullptr, FL_MENU_RADIO, 0, 0, 14, 0},
  {"Poor Quality", 0, onPoor, nullptr, FL_MENU_RADIO | FL_MENU_DIVIDER, 0, 0, 14, 0},
  {"Show Light/Camera Markers", 0, onLightCameraMarkers, nullptr, FL_MENU_TOGGLE, 0, 0, 14, 0},
  {"Show Normal Markers (Revolution)", 0, onNormalMarkers, nullptr, FL_MENU_TOGGLE, 0, 0, 14, 0},
  {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
  {"Animate", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 14, 0},
  {"Enable", 0, nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 14, 0},
  {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
  {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
};
// clang-format on
