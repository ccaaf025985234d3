/*
 * Runs a real VexelView in a GL window with a model that counts its loads and draws, and checks
 * what a frame does: the one-time setup through the GLEW probe, the camera's matrices, reloads,
 * odd sizes, the light-camera markers, mouse handling and the alerts when GLEW fails. The probe is
 * process-wide, so the fixture installs a counting init before each test and restores the defaults
 * after it. Pixel checks draw straight into the back buffer and read it back, so they do not
 * depend on when the toolkit shows a frame.
 */
#include "VexelView.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <FL/Fl.H>

#include <cmath>
#include <stdexcept>

#include "Camera.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "GlewProbe.h"
#include "Model.h"
#include "ScriptedDialogs.h"

namespace {
// Counts what the view asks of it and paints a known colour, so a frame that
// really happened shows in the pixels.
class CountingModel : public Model {
 public:
  CountingModel() : Model("Counting") {}
  void load() override {
    ++loads;
    if (failNextLoad) {
      failNextLoad = false;
      // A bool, not an exception type, is thrown; the test below shows the view survives it, skips
      // that frame's draw and drops the pending load.
      throw false;
    }
  }
  void draw() override {
    ++draws;
    glDisable(GL_LIGHTING);
    // Both matrices are reset, so the quad lies in clip coordinates and covers the view's centre
    // whatever the camera loaded before.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(0, 1, 0);
    glBegin(GL_QUADS);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(-0.5f, 0.5f);
    glEnd();
  }
  int loads = 0, draws = 0;
  bool failNextLoad = false;
};

// The probe holds plain function pointers, so the counting init must be a captureless lambda and
// keep its count in this global; SetUp zeroes it.
int probeInits = 0;

class VexelViewGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probeInits = 0;
    glewProbe().init = [] {
      ++probeInits;
      // Still calls the real glewInit, so the rest of the setup runs on the live context.
      return static_cast<unsigned>(glewInit());
    };
    view = new VexelView(0, 0, 120, 100, "");
    view->setModel(&model);
    view->show();
    frame();
  }
  void TearDown() override {
    delete view;
    // Restores the real probe, since every later view shares it.
    resetGlewProbe();
    // The marker switch is global draw state; left on, it would light pixels in later tests.
    drawState().showLightCameraMarkers = false;
  }
  // Draws one frame the way the toolkit does when the view needs it.
  void frame() {
    view->redraw();
    pumpEvents(0.1);
  }
  // Renders a fresh frame into the back buffer, as the image export does, and
  // looks at the middle pixel.
  void greenInTheMiddle(bool expected) {
    view->make_current();
    view->draw();
    unsigned char rgb[3];
    glReadBuffer(GL_BACK);
    glReadPixels(view->w() / 2, view->h() / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    // Full green with no red marks the counting model's quad.
    EXPECT_EQ(rgb[1] == 255 && rgb[0] == 0, expected);
  }

  CountingModel model;
  VexelView* view = nullptr;
  ScriptedDialogs dialogs;
};
}  // namespace

TEST_F(VexelViewGLTest, FirstFrameSetsUpLoadsOnceAndDraws) {
  // SetUp's single frame ran the setup once and loaded once; the second frame below repeats
  // neither.
  EXPECT_EQ(probeInits, 1);
  EXPECT_EQ(model.loads, 1);
  EXPECT_GE(model.draws, 1);
  EXPECT_TRUE(dialogs.alerts.empty());
  view->make_current();
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 120);
  EXPECT_EQ(viewport[3], 100);
  greenInTheMiddle(true);

  frame();
  EXPECT_EQ(model.loads, 1);
  EXPECT_EQ(probeInits, 1);
}

TEST_F(VexelViewGLTest, CameraSetsProjectionAndViewEveryFrame) {
  struct Probe : Model {
    Probe() : Model("Probe") {}
    void draw() override {
      glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
      glGetDoublev(GL_PROJECTION_MATRIX, projection);
    }
    double modelview[16], projection[16];
  } probe;
  view->setModel(&probe);
  frame();
  // The default eye sits at (0, 10, 20 cos 30°) looking at the origin, so the
  // origin is 20 units in front of it and world y leans back by 30°.
  EXPECT_NEAR(probe.modelview[14], -20, 1e-4);
  EXPECT_NEAR(probe.modelview[5], std::cos(M_PI / 6), 1e-5);
  // 40° vertical field of view for a 120 × 100 view.
  double f = 1 / std::tan(20 * M_PI / 180);
  // gluPerspective puts f = 1 / tan 20°, about 2.747, on the y scale and f over the aspect 120 /
  // 100 = 1.2, about 2.289, on the x scale.
  EXPECT_NEAR(probe.projection[5], f, 1e-4);
  EXPECT_NEAR(probe.projection[0], f / 1.2, 1e-4);
  view->setModel(&model);
}

TEST_F(VexelViewGLTest, ResizeRunsTheSetupAgainSilently) {
  view->make_current();
  // Turned off by hand so that only a rerun of the setup can turn it on again.
  glDisable(GL_NORMALIZE);
  view->size(140, 90);
  frame();
  // A resize reruns the setup: a second probe init, no alert, and the camera takes the new width.
  EXPECT_EQ(probeInits, 2);
  view->make_current();
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  EXPECT_TRUE(dialogs.alerts.empty());
  EXPECT_EQ(view->getCamera()->getWidth(), 140);
}

TEST_F(VexelViewGLTest, ALoadThatThrowsSkipsOneFrameAndIsNotRetried) {
  // Frames drawn directly, as the exports do, so that no expose event from
  // the X server can slip an extra frame in between.
  int drawsBefore = model.draws;
  model.failNextLoad = true;
  view->reloadResources();
  view->make_current();
  view->draw();
  // One load from SetUp plus the failing reload; the draw after it is skipped.
  EXPECT_EQ(model.loads, 2);
  EXPECT_EQ(model.draws, drawsBefore);
  EXPECT_FALSE(view->isLoadPending());

  // The failed load is no longer pending, so this draw loads nothing and draws once.
  view->draw();
  EXPECT_EQ(model.loads, 2);
  EXPECT_EQ(model.draws, drawsBefore + 1);
}

TEST_F(VexelViewGLTest, TwoReloadRequestsBeforeAFrameGiveOneLoad) {
  view->reloadResources();
  view->reloadResources();
  pumpEvents(0.1);
  // One load from SetUp and a single one for both requests.
  EXPECT_EQ(model.loads, 2);
}

TEST_F(VexelViewGLTest, ZeroOrOnePixelViewsDrawWithoutTrouble) {
  for (auto size : {std::make_pair(1, 1), std::make_pair(0, 0), std::make_pair(1, 50)}) {
    // Camera::setViewport ignores a zero size and keeps the last usable one; the view must still
    // draw and not turn inert.
    view->size(size.first, size.second);
    frame();
  }
  view->size(120, 100);
  frame();
  greenInTheMiddle(true);
  EXPECT_FALSE(view->isInert());
}

TEST_F(VexelViewGLTest, LightCameraMarkerSwitchDrawsTheAxesMarker) {
  struct Nothing : Model {
    Nothing() : Model("Nothing") {}
  } nothing;
  view->setModel(&nothing);
  auto litPixels = [&] {
    frame();
    view->make_current();
    view->draw();
    std::vector<unsigned char> rgb(120 * 100 * 3);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 120, 100, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    int lit = 0;
    for (unsigned char c : rgb) lit += c > 0;
    return lit;
  };
  // The bare model paints nothing, so any lit pixel after the switch comes from the marker.
  EXPECT_EQ(litPixels(), 0);
  drawState().showLightCameraMarkers = true;
  EXPECT_GT(litPixels(), 0);
  view->setModel(&model);
}

namespace {
// Sets the toolkit's current event as if the X server had delivered it.
int send(VexelView* view, int event, int button, int state, int x, int y) {
  // FLTK reports the mouse button as e_keysym minus FL_Button, so this sets which button the view
  // sees.
  Fl::e_keysym = FL_Button + button;
  Fl::e_state = state;
  Fl::e_x = x;
  Fl::e_y = y;
  // The return value is what the view tells the toolkit: 1 for an event it takes.
  return view->handle(event);
}
}  // namespace

TEST_F(VexelViewGLTest, MouseButtonsAndModifiersPickTheCameraAction) {
  struct Case {
    int button, state;
    CameraAction action;
  };
  // Shift wins over Ctrl on the left button, Alt changes nothing, the middle button always pans
  // and the right one always dollies.
  const Case cases[] = {
      {1, 0, Rotate},          {1, FL_SHIFT, Pan},        {1, FL_CTRL, Dolly},
      {1, FL_SHIFT | FL_CTRL, Pan}, {1, FL_ALT, Rotate},  {2, 0, Pan},
      {3, 0, Dolly},           {3, FL_SHIFT, Dolly},
  };
  Camera* camera = view->getCamera();
  for (const Case& c : cases) {
    EXPECT_EQ(send(view, FL_PUSH, c.button, c.state, 10, 10), 1);
    EXPECT_EQ(camera->getAction(), c.action) << c.button << " " << c.state;
    EXPECT_EQ(send(view, FL_RELEASE, c.button, c.state, 10, 10), 1);
    EXPECT_EQ(camera->getAction(), Idle);
  }
}

TEST_F(VexelViewGLTest, DragsMoveTheCameraAndOtherButtonsDoNotEndThem) {
  Camera* camera = view->getCamera();
  float d = camera->distance();
  send(view, FL_PUSH, 3, 0, 10, 10);
  EXPECT_EQ(send(view, FL_DRAG, 3, 0, 10, 20), 1);
  // A 10-pixel downward right-button drag brings the camera 0.8 units closer.
  EXPECT_FLOAT_EQ(camera->distance(), d - 0.8f);
  EXPECT_EQ(send(view, FL_RELEASE, 4, 0, 10, 20), 1);  // a fourth button
  // Releasing a button that did not start the drag leaves the action in place.
  EXPECT_EQ(camera->getAction(), Dolly);
  send(view, FL_RELEASE, 3, 0, 10, 20);
  // A drag with no press before it runs the Idle action: nothing moves.
  EXPECT_EQ(send(view, FL_DRAG, 1, 0, 50, 90), 1);
  EXPECT_FLOAT_EQ(camera->distance(), d - 0.8f);
}

TEST_F(VexelViewGLTest, EventsOtherThanMouseButtonsAreNotTaken) {
  // Each of these returns 0, so the toolkit can hand the event on.
  for (int event : {FL_MOUSEWHEEL, FL_KEYDOWN, FL_KEYUP, FL_ENTER, FL_LEAVE, FL_MOVE, FL_FOCUS})
    EXPECT_EQ(send(view, event, 1, 0, 5, 5), 0) << event;
}

namespace {
// One broken probe step: a name for failure messages, the probe to install and the exact alert it
// must raise.
struct GlewFailure {
  const char* name;
  GlewProbe probe;
  const char* alert;
};
}  // namespace

TEST_F(VexelViewGLTest, GlewFailuresAlertOnceAndLeaveTheViewInertForGood) {
  // Each probe fails one step: a nonzero init code, then no vertex shader support, then no
  // fragment shader support.
  const GlewFailure failures[] = {
      {"init",
       {[] { return 1u; }, [] { return true; }, [] { return true; }},
       "GLEW failed to initialize:\nMissing GL version\n\nPlease make sure you have OpenGL "
       "compatible\nhardware and are not under remote desktop."},
      {"vertex",
       {[] { return 0u; }, [] { return false; }, [] { return true; }},
       "Your hardware does not support vertex shaders.\nPlease make sure you have OpenGL "
       "compatible\nhardware and are not under remote desktop."},
      {"fragment",
       {[] { return 0u; }, [] { return true; }, [] { return false; }},
       "Your hardware does not support fragment (pixel) shaders.Please make sure you have "
       "OpenGL compatible\nhardware and are not under remote desktop."},
  };
  for (const GlewFailure& failure : failures) {
    CountingModel fresh;
    ScriptedDialogs seen;
    // Installed before the view exists, so its first context uses it; TearDown restores the real
    // probe.
    glewProbe() = failure.probe;
    VexelView broken(0, 0, 80, 60, "");
    broken.setModel(&fresh);
    broken.show();
    pumpEvents(0.1);
    broken.redraw();
    pumpEvents(0.05);
    // The resize and second redraw give the view further chances to alert or load, which it must
    // not take once inert.
    broken.size(90, 70);
    broken.redraw();
    pumpEvents(0.1);
    ASSERT_EQ(seen.alerts.size(), 1u) << failure.name;
    EXPECT_EQ(seen.alerts[0], failure.alert) << failure.name;
    EXPECT_TRUE(broken.isInert());
    // An inert view never loads or draws the model.
    EXPECT_EQ(fresh.loads, 0);
    EXPECT_EQ(fresh.draws, 0);
  }
}
