/*
 * Tests the point, directional and spot lights against the fixed-function OpenGL state they set
 * when drawn, read back with glGetLightfv. All tests draw into one shared 128-pixel window with
 * identity matrices, so a position read back in eye space equals the position given. The draw
 * state's marker switch is saved in SetUp and restored in TearDown. Helpers find a control by
 * label the way the panel does, list labels in order and read light parameters. The tests cover
 * panel order and ranges, what each draw sends, switching off, zero directions, the white markers,
 * and the lights and material of one whole scene frame.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DirectionalLight.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "PointLight.h"
#include "Scene.h"
#include "SpotLight.h"

namespace {

constexpr int kSize = 128;

// Created once and never deleted, so every test shares one GL context; SetUp makes it current.
GlTestWindow& sharedWindow() {
  static GlTestWindow* window = new GlTestWindow(kSize, kSize);
  return *window;
}

// The light's control with this label, found the way the panel finds it.
template <class T>
T& control(Model& model, const char* label) {
  // Searches only the top-level children, by exact label; a missing label records a failure and
  // throws, so the caller never continues without a control.
  for (Property* p : *model.getProperties()->getChildren())
    if (std::strcmp(p->getName(), label) == 0) return *dynamic_cast<T*>(p);
  ADD_FAILURE() << "no control " << label;
  throw std::runtime_error(label);
}

std::vector<std::string> labels(Model& model) {
  std::vector<std::string> names;
  for (Property* p : *model.getProperties()->getChildren()) names.push_back(p->getName());
  return names;
}

std::vector<float> lightParameter(GLenum light, GLenum what, int n = 4) {
  // Prefilled with -7 so components that OpenGL does not write stay visible; n trims the result to
  // 1 for scalar parameters, 3 for a spot direction and 4 otherwise.
  std::vector<float> v(4, -7);
  glGetLightfv(light, what, v.data());
  v.resize(n);
  return v;
}

// The scene's starting lights.
PointLight makePointLight() {
  // By the tests below: position (-5, 5, 5), diffuse (1, 0.5, 0.5), specular (1, 0.5, 0.5),
  // ambient (0.2, 0.1, 0.1), then quadratic 0.4, linear 0.7 and constant 0 attenuation.
  return PointLight("Point Light", GL_LIGHT1, -5, 5, 5, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.2f, 0.1f,
                    0.1f, 0.4f, 0.7f, 0);
}
DirectionalLight makeDirectionalLight() {
  // Direction (5, 5, 5), diffuse and specular (0, 0.5, 0.5), ambient (0.1, 0.1, 0.1); there are no
  // attenuation controls.
  return DirectionalLight("Directional Light", GL_LIGHT0, 5, 5, 5, 0, 0.5f, 0.5f, 0, 0.5f, 0.5f,
                          0.1f, 0.1f, 0.1f);
}
SpotLight makeSpotLight() {
  // Same colours and attenuation as the point light, placed at (0, 5, 5).
  return SpotLight("Spot Light", GL_LIGHT2, 0, 5, 5, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.2f, 0.1f, 0.1f,
                   0.4f, 0.7f, 0);
}

// Identity matrices, so positions read back in eye space are the values
// given; markers off; a cleared frame.
class LightsGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sharedWindow().make_current();
    saved = drawState();
    drawState().showLightCameraMarkers = false;
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Dithering off, so a uniform colour reads back as identical bytes on every pixel.
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override { drawState() = saved; }

  std::vector<unsigned char> frame() {
    // Reads the back buffer, where drawing lands without a swap; pack alignment 1 keeps the rows
    // tightly packed at 128 × 3 bytes.
    std::vector<unsigned char> rgb(kSize * kSize * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }

  DrawState saved;
};

}  // namespace

TEST_F(LightsGLTest, ControlsComeInPanelOrderWithTheirRangesAndStartingValues) {
  PointLight point = makePointLight();
  DirectionalLight directional = makeDirectionalLight();
  SpotLight spot = makeSpotLight();
  std::vector<std::string> common = {"This light is on", "Diffuse", "Specular", "Ambient",
                                     "Light X",          "Light Y", "Light Z"};
  std::vector<std::string> attenuation = {"Quadratic Attenuation ^ 5", "Linear Attenuation ^ 5",
                                          "Constant Attenuation ^ 5"};
  // The point light adds three attenuation controls to the seven common ones; the spot light
  // copies those ten and adds five, so the counts are 7, 10 and 15.
  std::vector<std::string> pointLabels = common, spotLabels = common;
  pointLabels.insert(pointLabels.end(), attenuation.begin(), attenuation.end());
  spotLabels = pointLabels;
  for (const char* s : {"Spotlight X", "Spotlight Y", "Spotlight Z", "Cutoff", "Angular Falloff"})
    spotLabels.push_back(s);
  EXPECT_EQ(labels(directional), common);
  EXPECT_EQ(labels(point), pointLabels);
  EXPECT_EQ(labels(spot), spotLabels);
  EXPECT_STREQ(spot.getProperties()->getName(), "Spot Light");

  struct Range {
    const char* label;
    float min, max, step, value;
  } ranges[] = {
      {"Light X", -10, 10, 0.1f, 0},
      {"Light Z", -10, 10, 0.1f, 5},
      {"Quadratic Attenuation ^ 5", 0, 1, 0.05f, 0.4f},
      {"Linear Attenuation ^ 5", 0, 1, 0.05f, 0.7f},
      {"Constant Attenuation ^ 5", 0, 1, 0.05f, 0},
      {"Spotlight X", -10, 10, 0.1f, 0},
      {"Spotlight Y", -10, 10, 0.1f, 1},
      {"Spotlight Z", -10, 10, 0.1f, 0.5f},
      {"Cutoff", 0, 90, 0.1f, 30},
      {"Angular Falloff", 0, 10, 0.1f, 1},
  };
  // Every labelled range is looked up on the spot light, the only light that has all of them.
  for (const Range& r : ranges) {
    RangeProperty& p = control<RangeProperty>(spot, r.label);
    EXPECT_EQ(p.getMin(), r.min) << r.label;
    EXPECT_EQ(p.getMax(), r.max) << r.label;
    EXPECT_EQ(p.getStep(), r.step) << r.label;
    EXPECT_EQ(p.getValue(), r.value) << r.label;
  }
  EXPECT_TRUE(control<BooleanProperty>(point, "This light is on").getValue());
  // Ambient is an RGB control; its red channel starts at 0.2.
  EXPECT_EQ(control<RGBProperty>(point, "Ambient").getRed(), 0.2f);
}

// Positions are stored in eye space: under the identity they read back as
// given, under a translation they move with it.
TEST_F(LightsGLTest, PointLightSendsPositionColoursAndFifthPowerAttenuation) {
  PointLight light = makePointLight();
  // Attenuation controls are raised to the fifth power before they reach OpenGL: 0.5^5 = 0.03125,
  // 1^5 = 1 and 0^5 = 0, as checked below.
  control<RangeProperty>(light, "Quadratic Attenuation ^ 5").setValue(0.5f);
  control<RangeProperty>(light, "Linear Attenuation ^ 5").setValue(1);
  control<RangeProperty>(light, "Constant Attenuation ^ 5").setValue(0);
  control<RGBProperty>(light, "Specular").setColor(0.25f, 0.5f, 0.75f);
  // Both are disabled first, so the checks show that draw enables lighting and its own light.
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT1);
  light.draw();

  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  EXPECT_EQ(lightParameter(GL_LIGHT1, GL_POSITION), (std::vector<float>{-5, 5, 5, 1}));
  EXPECT_EQ(lightParameter(GL_LIGHT1, GL_DIFFUSE), (std::vector<float>{1, 0.5f, 0.5f, 1}));
  EXPECT_EQ(lightParameter(GL_LIGHT1, GL_SPECULAR), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
  EXPECT_EQ(lightParameter(GL_LIGHT1, GL_AMBIENT), (std::vector<float>{0.2f, 0.1f, 0.1f, 1}));
  EXPECT_EQ(lightParameter(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 1)[0], 0.03125f);
  EXPECT_EQ(lightParameter(GL_LIGHT1, GL_LINEAR_ATTENUATION, 1)[0], 1);
  EXPECT_EQ(lightParameter(GL_LIGHT1, GL_CONSTANT_ATTENUATION, 1)[0], 0);

  // OpenGL transforms a light position by the modelview current when it is set, so translating by
  // (1, 2, 3) moves (-5, 5, 5) to (-4, 7, 8).
  glTranslatef(1, 2, 3);
  light.draw();
  EXPECT_EQ(lightParameter(GL_LIGHT1, GL_POSITION), (std::vector<float>{-4, 7, 8, 1}));
}

TEST_F(LightsGLTest, SpotLightSendsDirectionCutoffAndExponentAlsoWhileOff) {
  SpotLight light = makeSpotLight();
  light.draw();
  EXPECT_EQ(lightParameter(GL_LIGHT2, GL_SPOT_DIRECTION, 3), (std::vector<float>{0, 1, 0.5f}));
  EXPECT_EQ(lightParameter(GL_LIGHT2, GL_SPOT_CUTOFF, 1)[0], 30);
  EXPECT_EQ(lightParameter(GL_LIGHT2, GL_SPOT_EXPONENT, 1)[0], 1);
  EXPECT_EQ(lightParameter(GL_LIGHT2, GL_POSITION), (std::vector<float>{0, 5, 5, 1}));
  // 0.7^5 = 0.16807.
  EXPECT_FLOAT_EQ(lightParameter(GL_LIGHT2, GL_LINEAR_ATTENUATION, 1)[0], 0.16807f);

  // The light is switched off before the second draw, yet direction, cutoff, exponent and
  // attenuation are still sent.
  control<BooleanProperty>(light, "This light is on").setValue(false);
  control<RangeProperty>(light, "Spotlight X").setValue(-2);
  control<RangeProperty>(light, "Cutoff").setValue(90);
  control<RangeProperty>(light, "Angular Falloff").setValue(7.5f);
  control<RangeProperty>(light, "Constant Attenuation ^ 5").setValue(0.5f);
  light.draw();
  EXPECT_EQ(lightParameter(GL_LIGHT2, GL_SPOT_DIRECTION, 3), (std::vector<float>{-2, 1, 0.5f}));
  EXPECT_EQ(lightParameter(GL_LIGHT2, GL_SPOT_CUTOFF, 1)[0], 90);
  EXPECT_EQ(lightParameter(GL_LIGHT2, GL_SPOT_EXPONENT, 1)[0], 7.5f);
  // 0.5^5 = 0.03125.
  EXPECT_EQ(lightParameter(GL_LIGHT2, GL_CONSTANT_ATTENUATION, 1)[0], 0.03125f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A zero direction is no direction: the light keeps what the last usable
// one set, and lighting is still switched on.
TEST_F(LightsGLTest, DirectionalLightPointsWithWZeroAndIgnoresAZeroDirection) {
  DirectionalLight light = makeDirectionalLight();
  light.draw();
  // w = 0 makes the position a direction in OpenGL.
  EXPECT_EQ(lightParameter(GL_LIGHT0, GL_POSITION), (std::vector<float>{5, 5, 5, 0}));
  EXPECT_EQ(lightParameter(GL_LIGHT0, GL_DIFFUSE), (std::vector<float>{0, 0.5f, 0.5f, 1}));

  // All three components zero: the draw leaves position and diffuse as before even though the
  // diffuse control is now white; both update once Z becomes -1.
  control<RangeProperty>(light, "Light X").setValue(0);
  control<RangeProperty>(light, "Light Y").setValue(0);
  control<RangeProperty>(light, "Light Z").setValue(0);
  control<RGBProperty>(light, "Diffuse").setColor(1, 1, 1);
  glDisable(GL_LIGHTING);
  light.draw();
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(lightParameter(GL_LIGHT0, GL_POSITION), (std::vector<float>{5, 5, 5, 0}));
  EXPECT_EQ(lightParameter(GL_LIGHT0, GL_DIFFUSE), (std::vector<float>{0, 0.5f, 0.5f, 1}));

  control<RangeProperty>(light, "Light Z").setValue(-1);
  light.draw();
  EXPECT_EQ(lightParameter(GL_LIGHT0, GL_POSITION), (std::vector<float>{0, 0, -1, 0}));
  EXPECT_EQ(lightParameter(GL_LIGHT0, GL_DIFFUSE), (std::vector<float>{1, 1, 1, 1}));
}

// A square facing the light, lit by nothing else: bright while the light
// is on, black once it is off, with the light's enable state untouched.
TEST_F(LightsGLTest, SwitchedOffLightIsBlackAndKeepsItsEnableState) {
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  // Global ambient is black and every other light is off, so the centre pixel is lit by this light
  // alone; the white ambient material lets the light's 0.2 ambient add to its diffuse.
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  for (GLenum other = GL_LIGHT0; other <= GL_LIGHT7; ++other) glDisable(other);
  // The lamp sits at (0, 0, 5) in front of the square, with the constant attenuation control at 1,
  // so 1^5 = 1 leaves the light undimmed.
  PointLight light("Lamp", GL_LIGHT3, 0, 0, 5, 1, 1, 1, 0, 0, 0, 0.2f, 0.2f, 0.2f, 0, 0, 1);
  auto square = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    light.draw();
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-0.5f, -0.5f, 0);
    glVertex3f(0.5f, -0.5f, 0);
    glVertex3f(0.5f, 0.5f, 0);
    glVertex3f(-0.5f, 0.5f, 0);
    glEnd();
    // Red byte of the pixel at row 64, column 64, the centre of the square.
    return frame()[(kSize / 2 * kSize + kSize / 2) * 3];
  };
  // Diffuse 1 at normal incidence plus 0.2 ambient clamps at or near full intensity.
  EXPECT_GT(square(), 250) << "on: diffuse plus ambient";

  control<BooleanProperty>(light, "This light is on").setValue(false);
  EXPECT_EQ(square(), 0) << "off";
  EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
  // Switched off, the light reads back all-zero colours, alpha included; its position is still
  // sent and GL_LIGHT3 stays enabled.
  for (GLenum what : {GL_DIFFUSE, GL_SPECULAR, GL_AMBIENT})
    EXPECT_EQ(lightParameter(GL_LIGHT3, what), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(lightParameter(GL_LIGHT3, GL_POSITION), (std::vector<float>{0, 0, 5, 1}));

  // With both the light and lighting disabled, drawing an off light enables neither.
  glDisable(GL_LIGHT3);
  glDisable(GL_LIGHTING);
  light.draw();
  EXPECT_FALSE(glIsEnabled(GL_LIGHT3)) << "an off light does not enable itself";
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

  control<BooleanProperty>(light, "This light is on").setValue(true);
  EXPECT_GT(square(), 250) << "on again";
  // Leaves both disabled for the later tests that share the context.
  glDisable(GL_LIGHT3);
  glDisable(GL_LIGHTING);
}

// At 20 pixels per unit a light at (1, 1, 0) puts its cross 20 pixels up and
// right of the centre, arms 10 pixels long: pure white even with lighting
// and a black texture enabled, and only while markers are shown.
TEST_F(LightsGLTest, MarkersAreWhiteCrossesAtTheLightOnlyWhileShown) {
  glMatrixMode(GL_PROJECTION);
  // The projection is identity from SetUp, so this ortho maps 6.4 units onto 128 pixels, 20 pixels
  // a unit: (1, 1, 0) lands 20 pixels right of and above the centre.
  glOrtho(-3.2, 3.2, -3.2, 3.2, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const unsigned char blackTexel[4] = {0, 0, 0, 255};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // A single black texel; with texturing on, anything drawn textured comes out black, so only the
  // untextured marker can show white.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blackTexel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

  // All three lights are placed at (1, 1, 0); the directional one takes it as its direction.
  PointLight point("P", GL_LIGHT1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1);
  DirectionalLight directional("D", GL_LIGHT0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0);
  SpotLight spot("S", GL_LIGHT2, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1);
  struct Case {
    const char* what;
    Light* light;
    bool shown;
  } cases[] = {{"point", &point, true},
               {"directional", &directional, true},
               {"spot", &spot, true},
               {"point, markers off", &point, false},
               {"spot, markers off", &spot, false}};
  // Both 84: the centre 64 plus 20.
  const int cx = kSize / 2 + 20, cy = kSize / 2 + 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drawState().showLightCameraMarkers = c.shown;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    c.light->draw();
    std::vector<unsigned char> f = frame();
    int white = 0, other = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const unsigned char* p = &f[(y * kSize + x) * 3];
        // An arm pixel lies within 11 pixels of the centre along the arm and within 1 across it, a
        // pixel of slack around arms 10 pixels long.
        bool onArm = (std::abs(x - cx) <= 11 && std::abs(y - cy) <= 1) ||
                     (std::abs(y - cy) <= 11 && std::abs(x - cx) <= 1);
        if (p[0] == 255 && p[1] == 255 && p[2] == 255 && onArm)
          ++white;
        else if (p[0] || p[1] || p[2])
          ++other;
      }
    EXPECT_EQ(other, 0) << "pixels that are not the white cross";
    if (c.shown)
      EXPECT_GE(white, 38) << "two 20-pixel arms (the third points at the viewer)";
    else
      EXPECT_EQ(white, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // A marker leaves texturing off; with markers hidden nothing touches it, so it stays on.
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), !c.shown) << "texturing is left off after a marker";
  }
  glDisable(GL_TEXTURE_2D);

  // A directional light with no direction, and a switched-off light, show
  // no marker.
  drawState().showLightCameraMarkers = true;
  // Light Z is 0 from construction, so zeroing X and Y leaves no direction.
  control<RangeProperty>(directional, "Light X").setValue(0);
  control<RangeProperty>(directional, "Light Y").setValue(0);
  control<BooleanProperty>(point, "This light is on").setValue(false);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  directional.draw();
  point.draw();
  std::vector<unsigned char> f = frame();
  // Every byte zero: neither light drew a marker.
  EXPECT_EQ(std::count(f.begin(), f.end(), 0), static_cast<long>(f.size()));
  glDeleteTextures(1, &texture);
  glDisable(GL_LIGHTING);
}

namespace {
void expectNear(const std::vector<float>& actual, const std::vector<float>& expected,
                const std::string& what) {
  // ASSERT returns only from this helper, so a size mismatch skips the element checks for this
  // call alone.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " [" << i << "]";
}
std::vector<float> material(GLenum face, GLenum what, int n = 4) {
  // Same -7 prefill and trimming as lightParameter, for material values.
  std::vector<float> v(4, -7);
  glGetMaterialfv(face, what, v.data());
  v.resize(n);
  return v;
}
}  // namespace

// The scene's own lights, ambient and material as one frame of the scene
// sends them, under a view that moves everything by (1, 2, 3); the shape's
// own turn must not move the lights.
TEST_F(LightsGLTest, TheScenesLightsAmbientAndMaterialAreWhatOpenGLIsGiven) {
  ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  struct TurnedScene : Scene {
    // Turning the shape 40 degrees about X must not move the lights: the point light still reads
    // (-5, 5, 5) plus the (1, 2, 3) translation, (-4, 7, 8).
    TurnedScene() { rotateX.setValue(40); }
  } scene;
  for (GLenum light : {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2}) glDisable(light);
  glDisable(GL_LIGHTING);
  glTranslatef(1, 2, 3);
  scene.draw();

  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  const float c0 = 0, l1 = 0.16807f, q1 = 0.01024f;  // 0, 0.7 and 0.4 to the fifth
  struct Expected {
    const char* name;
    GLenum light;
    std::vector<float> position, diffuse, specular, ambient, attenuation;  // constant first
    std::vector<float> direction;
    float cutoff, exponent;
  };
  // The directional light reads back OpenGL's default spot direction (0, 0, -1), cutoff 180 and
  // exponent 0, and attenuation (1, 0, 0); the point light keeps the spot defaults. The spot
  // position (0, 5, 5) moves to (1, 7, 8), while its direction (0, 1, 0.5) is unchanged by the
  // translation.
  const Expected lights[] = {
      {"directional",
       GL_LIGHT0,
       {5, 5, 5, 0},
       {0, 0.5f, 0.5f, 1},
       {0, 0.5f, 0.5f, 1},
       {0.1f, 0.1f, 0.1f, 1},
       {1, 0, 0},
       {0, 0, -1},
       180,
       0},
      {"point",
       GL_LIGHT1,
       {-4, 7, 8, 1},
       {1, 0.5f, 0.5f, 1},
       {1, 0.5f, 0.5f, 1},
       {0.2f, 0.1f, 0.1f, 1},
       {c0, l1, q1},
       {0, 0, -1},
       180,
       0},
      {"spot",
       GL_LIGHT2,
       {1, 7, 8, 1},
       {1, 0.5f, 0.5f, 1},
       {1, 0.5f, 0.5f, 1},
       {0.2f, 0.1f, 0.1f, 1},
       {c0, l1, q1},
       {0, 1, 0.5f},
       30,
       1},
  };
  for (const Expected& e : lights) {
    EXPECT_TRUE(glIsEnabled(e.light)) << e.name;
    expectNear(lightParameter(e.light, GL_POSITION), e.position, std::string(e.name) + " position");
    expectNear(lightParameter(e.light, GL_DIFFUSE), e.diffuse, std::string(e.name) + " diffuse");
    expectNear(lightParameter(e.light, GL_SPECULAR), e.specular, std::string(e.name) + " specular");
    expectNear(lightParameter(e.light, GL_AMBIENT), e.ambient, std::string(e.name) + " ambient");
    expectNear({lightParameter(e.light, GL_CONSTANT_ATTENUATION, 1)[0],
                lightParameter(e.light, GL_LINEAR_ATTENUATION, 1)[0],
                lightParameter(e.light, GL_QUADRATIC_ATTENUATION, 1)[0]},
               e.attenuation, std::string(e.name) + " attenuation");
    expectNear(lightParameter(e.light, GL_SPOT_DIRECTION, 3), e.direction,
               std::string(e.name) + " direction");
    EXPECT_EQ(lightParameter(e.light, GL_SPOT_CUTOFF, 1)[0], e.cutoff) << e.name;
    EXPECT_EQ(lightParameter(e.light, GL_SPOT_EXPONENT, 1)[0], e.exponent) << e.name;
  }

  std::vector<float> ambient(4);
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient.data());
  // The scene sets a global ambient of 0.01 in each channel.
  expectNear(ambient, {0.01f, 0.01f, 0.01f, 1}, "scene ambient");

  // The material both faces get, but the shininess, which goes to the
  // front alone (e to the 3.5).
  for (GLenum face : {GL_FRONT, GL_BACK}) {
    std::string name = face == GL_FRONT ? "front " : "back ";
    // Diffuse and ambient are the same (1, 0.7, 0.4) on both faces.
    expectNear(material(face, GL_DIFFUSE), {1, 0.7f, 0.4f, 1}, name + "diffuse");
    expectNear(material(face, GL_AMBIENT), {1, 0.7f, 0.4f, 1}, name + "ambient");
    expectNear(material(face, GL_SPECULAR), {1, 1, 1, 1}, name + "specular");
    expectNear(material(face, GL_EMISSION), {0.01f, 0.01f, 0.01f, 1}, name + "emission");
  }
  EXPECT_NEAR(material(GL_FRONT, GL_SHININESS, 1)[0], 33.11545f, 1e-4);
  EXPECT_TRUE(glGetError() == GL_NO_ERROR);
}
