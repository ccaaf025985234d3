/*
 * Tests the global draw state returned by drawState() and the setters that both store values in it
 * and send them to OpenGL. Each test runs with the fixture's window context current and a copy of
 * the global state taken before it. That copy is restored afterwards, so modes, quality and
 * materials set by one test do not carry into the next. The GL tests read materials, current
 * colour, polygon mode and shade model back from the context to see which calls reached OpenGL.
 */
#include "DrawState.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include "GlTestWindow.h"

namespace {
class DrawStateGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.make_current();
    // Taken after the context is current, before the test changes anything.
    saved = drawState();
  }
  void TearDown() override { drawState() = saved; }

  std::vector<float> material(GLenum face, GLenum what, int n = 4) {
    // Prefilled with -7 so any slot the query does not write stands out; n = 1 keeps only the
    // single shininess value.
    std::vector<float> v(4, -7);
    glGetMaterialfv(face, what, v.data());
    v.resize(n);
    return v;
  }
  std::vector<float> currentColor() {
    std::vector<float> v(4);
    glGetFloatv(GL_CURRENT_COLOR, v.data());
    return v;
  }

  GlTestWindow window;
  DrawState saved;
};
}  // namespace

TEST_F(DrawStateGLTest, StartsNormalAtMediumQualityWithMarkersOff) {
  DrawState fresh;
  EXPECT_EQ(fresh.rayFile, nullptr);
  EXPECT_EQ(fresh.drawMode, Normal);
  EXPECT_EQ(fresh.quality, Medium);
  EXPECT_FALSE(fresh.showLightCameraMarkers);
  EXPECT_FALSE(fresh.showNormalMarkers);
  EXPECT_EQ(fresh.shininess, 5.5f);
  EXPECT_EQ(fresh.diffuse[0], 0.5f);
  EXPECT_EQ(fresh.specular[2], 1.0f);
  // Two calls return the same address, so every setter works on one shared state.
  EXPECT_EQ(&drawState(), &drawState());
}

TEST_F(DrawStateGLTest, NormalModeSendsMaterialsToBothFacesAndShininessToTheFront) {
  setDrawMode(Normal);
  // Back shininess is set to 3 first, so reading 3 back afterwards shows that setShininess wrote
  // the front face only.
  glMaterialf(GL_BACK, GL_SHININESS, 3);
  setAmbientColor(0.1f, 0.2f, 0.3f);
  setDiffuseColor(0.4f, 0.5f, 0.6f);
  setSpecularColor(0.7f, 0.8f, 0.9f);
  setEmissiveColor(0.25f, 0.5f, 0.75f);
  setShininess(42);
  for (GLenum face : {GL_FRONT, GL_BACK}) {
    EXPECT_EQ(material(face, GL_AMBIENT), (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(material(face, GL_DIFFUSE), (std::vector<float>{0.4f, 0.5f, 0.6f, 1}));
    EXPECT_EQ(material(face, GL_SPECULAR), (std::vector<float>{0.7f, 0.8f, 0.9f, 1}));
    EXPECT_EQ(material(face, GL_EMISSION), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
  }
  EXPECT_EQ(material(GL_FRONT, GL_SHININESS, 1)[0], 42);
  EXPECT_EQ(material(GL_BACK, GL_SHININESS, 1)[0], 3);
  // The stored diffuse colour gets alpha 1 from the three-component setter.
  EXPECT_EQ(drawState().diffuse[3], 1.0f);
}

TEST_F(DrawStateGLTest, OtherModesOnlyStoreExceptDiffuseWhichBecomesTheVertexColour) {
  // 99 is no named mode, and it is handled like the other non-Normal modes.
  for (int mode : {int(FlatShaded), int(Wireframe), 99}) {
    // Zero materials and a white colour are set in Normal mode first, so any value the later calls
    // send to GL would show up as a change.
    setDrawMode(Normal);
    setAmbientColor(0, 0, 0);
    setDiffuseColor(0, 0, 0);
    setSpecularColor(0, 0, 0);
    setEmissiveColor(0, 0, 0);
    setShininess(1);
    glColor3f(1, 1, 1);

    setDrawMode(mode);
    setAmbientColor(0.1f, 0.2f, 0.3f);
    setDiffuseColor(0.25f, 0.5f, 0.75f);
    setSpecularColor(0.7f, 0.8f, 0.9f);
    setEmissiveColor(0.5f, 0.5f, 0.5f);
    setShininess(42);
    EXPECT_EQ(material(GL_FRONT, GL_AMBIENT), (std::vector<float>{0, 0, 0, 1})) << mode;
    EXPECT_EQ(material(GL_FRONT, GL_DIFFUSE), (std::vector<float>{0, 0, 0, 1})) << mode;
    EXPECT_EQ(material(GL_FRONT, GL_SPECULAR), (std::vector<float>{0, 0, 0, 1})) << mode;
    EXPECT_EQ(material(GL_FRONT, GL_EMISSION), (std::vector<float>{0, 0, 0, 1})) << mode;
    EXPECT_EQ(material(GL_FRONT, GL_SHININESS, 1)[0], 1) << mode;
    EXPECT_EQ(currentColor(), (std::vector<float>{0.25f, 0.5f, 0.75f, 1})) << mode;
    // Stored all the same, for the next ray file's material block.
    EXPECT_EQ(drawState().ambient[2], 0.3f);
    EXPECT_EQ(drawState().specular[0], 0.7f);
    EXPECT_EQ(drawState().shininess, 42);
  }
}

TEST_F(DrawStateGLTest, ApplyDrawModeSetsPolygonModeAndShadeModel) {
  struct Case {
    int mode;
    GLint polygon, shade;
  };
  for (Case c : {Case{Normal, GL_FILL, GL_SMOOTH}, Case{Wireframe, GL_LINE, GL_FLAT},
                 Case{FlatShaded, GL_FILL, GL_FLAT}}) {
    // Preset to values other than the expected ones, so applyDrawMode only passes if it actually
    // sets them.
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glShadeModel(c.shade == GL_FLAT ? GL_SMOOTH : GL_FLAT);
    setDrawMode(c.mode);
    applyDrawMode();
    GLint polygon[2], shade;
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(polygon[0], c.polygon) << c.mode;
    EXPECT_EQ(polygon[1], c.polygon) << c.mode;
    EXPECT_EQ(shade, c.shade) << c.mode;
  }
  // A mode outside the table changes nothing.
  glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
  glShadeModel(GL_FLAT);
  // Mode 0 matches no case, so applyDrawMode leaves the preset point mode and flat shading in
  // place.
  setDrawMode(0);
  applyDrawMode();
  GLint polygon[2], shade;
  glGetIntegerv(GL_POLYGON_MODE, polygon);
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  EXPECT_EQ(polygon[0], GL_POINT);
  EXPECT_EQ(shade, GL_FLAT);
  // Checks that none of the calls above raised a GL error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawStateGLTest, QualityOutsideTheTableIsStoredAsGiven) {
  // 7 lies outside the quality levels, yet it is stored unchanged rather than clamped.
  setQuality(7);
  EXPECT_EQ(drawState().quality, 7);
  setQuality(Poor);
  EXPECT_EQ(drawState().quality, Poor);
}
