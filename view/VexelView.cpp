#include "VexelView.h"

#include <GL/glew.h>
#include <FL/Fl.H>

#include "Camera.h"
#include "Dialogs.h"
#include "DrawState.h"
#include "GlewProbe.h"
#include "Model.h"
#include "Primitives.h"
#include "vault.h"

VexelView::VexelView(int x, int y, int w, int h, const char* label)
    : Fl_Gl_Window(x, y, w, h, label),
      initFailed(false),
      loadPending(true),
      camera(new Camera(w, h)),
      model(nullptr) {
  // The toolkit's mode plus an alpha channel, where the system has one: on
  // a 24-bit X display the alpha lives in each pixel's unused fourth byte,
  // so nothing on the screen changes, but the back buffer is then stored in
  // the very layout "Shader Difference" reads it in, and reading a frame is
  // a copy instead of a conversion of every pixel. Alpha never reaches the
  // screen or an exported image (both take red, green and blue).
  const int withAlpha = FL_RGB | FL_ALPHA | FL_DOUBLE | FL_DEPTH;
  if (can_do(withAlpha)) mode(withAlpha);
}

VexelView::~VexelView() { delete camera; }

// Runs on every new or resized context. Returns false after showing the one
// alert that says why this machine cannot run the workbench.
bool VexelView::initialize() {
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);

  GlewProbe& probe = glewProbe();
  unsigned error = probe.init();
  if (error != 0) {
    showAlert(
        "GLEW failed to initialize:\n%s\n\nPlease make sure you have OpenGL compatible\nhardware "
        "and are not under remote desktop.",
        reinterpret_cast<const char*>(glewGetErrorString(error)));
    return false;
  }
  if (!probe.hasVertexShader()) {
    showAlert(
        "Your hardware does not support vertex shaders.\nPlease make sure you have OpenGL "
        "compatible\nhardware and are not under remote desktop.");
    return false;
  }
  if (!probe.hasFragmentShader()) {
    showAlert(
        "Your hardware does not support fragment (pixel) shaders.Please make sure you have OpenGL "
        "compatible\nhardware and are not under remote desktop.");
    return false;
  }
  return true;
}

void VexelView::draw() {
  // The latch stays set when the setup fails, which leaves the view inert
  // for the rest of the run: one alert, no retries, also after a resize.
  if (initFailed) return;
  initFailed = true;
  if (!valid() && !initialize()) return;
  initFailed = false;

  if (loadPending) {
    loadPending = false;
    try {
      model->load();
      if (vaultRecordingActive()) writeVaultSource();
    } catch (...) {
      // The failing step has already told the user; skip this frame and
      // draw with whatever did load from the next one on.
      return;
    }
  }

  camera->setViewport(w(), h());
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  camera->applyProjection();
  camera->applyView();
  if (drawState().showLightCameraMarkers) drawAxesMarker();
  model->draw();
}

int VexelView::handle(int event) {
  int x = Fl::event_x(), y = Fl::event_y();
  switch (event) {
    case FL_PUSH: {
      int button = Fl::event_key() - FL_Button;
      int state = Fl::event_state();
      if (button == 1) {
        if (state & FL_SHIFT)
          camera->beginDrag(Pan, x, y);
        else if (state & FL_CTRL)
          camera->beginDrag(Dolly, x, y);
        else
          camera->beginDrag(Rotate, x, y);
      } else if (button == 2) {
        camera->beginDrag(Pan, x, y);
      } else if (button == 3) {
        camera->beginDrag(Dolly, x, y);
      }
      redraw();
      return 1;
    }
    case FL_DRAG:
      camera->drag(x, y);
      redraw();
      return 1;
    case FL_RELEASE: {
      int button = Fl::event_key() - FL_Button;
      if (button >= 1 && button <= 3) camera->endDrag(x, y);
      redraw();
      return 1;
    }
    default:
      return 0;
  }
}

void VexelView::reloadResources() {
  loadPending = true;
  redraw();
}

void VexelView::setModel(Model* m) {
  model = m;
  redraw();
}
