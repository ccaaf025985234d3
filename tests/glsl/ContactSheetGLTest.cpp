// Every program on a textured test sphere (GLU's, which carries texture
// coordinates, unlike the scene's "Sphere" shape) with the scene's default
// lights, material and controls, side by side. The sheet doubles as the
// picture in docs/developing.md: set VEXEL_CONTACT_SHEET to a PNG path to keep it.
#include <GL/glew.h>
// glew.h must come before the other GL headers.
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>

#include "DirectionalLight.h"
#include "DrawState.h"
#include "GlslHarness.h"
#include "PointLight.h"
#include "SpotLight.h"
#include "Texture2D.h"
#define cimg_display 0
#define cimg_use_png
#include <CImg.h>

namespace {

struct Choice {
  const char* program;
  void (*uniforms)(GlslTest&, const ShaderProgram&);
};

class ContactSheetGLTest : public GlslTest {
 public:
  using GlslTest::setFloat;
  using GlslTest::setInt;
};

// The sixteen choices that draw with a program, with the scene's defaults.
const Choice kChoices[] = {
    {"shader",
     [](GlslTest& t, const ShaderProgram& p) {
       static_cast<ContactSheetGLTest&>(t).setFloat(p, "brightness", 1);
     }},
    {"sample_shader", nullptr},
    {"sample_texture", nullptr},
    {"sample_spotlight", nullptr},
    {"sample_cartoon",
     [](GlslTest& t, const ShaderProgram& p) {
       static_cast<ContactSheetGLTest&>(t).setFloat(p, "border_thickness", 0.3f);
     }},
    {"sample_ashikhmin",
     [](GlslTest& t, const ShaderProgram& p) {
       auto& c = static_cast<ContactSheetGLTest&>(t);
       c.setFloat(p, "anisoX", 2);
       c.setFloat(p, "anisoY", 0.1f);
       c.setFloat(p, "lightScaleFactor", 1);
     }},
    {"sample_ward",
     [](GlslTest& t, const ShaderProgram& p) {
       auto& c = static_cast<ContactSheetGLTest&>(t);
       c.setFloat(p, "anisoX", 2);
       c.setFloat(p, "anisoY", 0.1f);
     }},
    {"sample_schlick",
     [](GlslTest& t, const ShaderProgram& p) {
       auto& c = static_cast<ContactSheetGLTest&>(t);
       c.setFloat(p, "indexOfRefraction1", 1);
       c.setFloat(p, "indexOfRefraction2", 4);
     }},
    {"sample_diffraction",
     [](GlslTest& t, const ShaderProgram& p) {
       auto& c = static_cast<ContactSheetGLTest&>(t);
       c.setFloat(p, "anisoX", 2);
       c.setFloat(p, "diffRed", 1);
       c.setFloat(p, "diffGreen", 1);
       c.setFloat(p, "diffBlue", 1);
     }},
    {"sample_cook_torrance",
     [](GlslTest& t, const ShaderProgram& p) {
       auto& c = static_cast<ContactSheetGLTest&>(t);
       c.setFloat(p, "beckmann_m", 0.3f);
       c.setInt(p, "useSchlick", 0);
     }},
    {"sample_cook_torrance",
     [](GlslTest& t, const ShaderProgram& p) {
       auto& c = static_cast<ContactSheetGLTest&>(t);
       c.setFloat(p, "beckmann_m", 0.3f);
       c.setInt(p, "useSchlick", 1);
       c.setFloat(p, "indexOfRefraction1", 1);
       c.setFloat(p, "indexOfRefraction2", 4);
     }},
    {"sample_environment_mapping",
     [](GlslTest& t, const ShaderProgram& p) {
       auto& c = static_cast<ContactSheetGLTest&>(t);
       c.setInt(p, "cubeTex", 0);
       c.setFloat(p, "interpolation", 0.5f);
     }},
    {"sample_texture_mipmap", nullptr},
    {"sample_stencil", nullptr},
    {"sample_perlin",
     [](GlslTest& t, const ShaderProgram& p) {
       auto& c = static_cast<ContactSheetGLTest&>(t);
       c.setFloat(p, "programTime", 2);
       c.setInt(p, "mode", 0);
     }},
    {"sample_perlin",
     [](GlslTest& t, const ShaderProgram& p) {
       auto& c = static_cast<ContactSheetGLTest&>(t);
       c.setFloat(p, "programTime", 2);
       c.setInt(p, "mode", 1);
     }},
};

// The scene's lights, material and controls at their defaults, seen from the
// front and a little above; two departures so each picture shows its effect:
// for the spotlight program the spot light is aimed at the sphere with a 7
// degree cutoff (by default it points away), and the Schlick indices are 1 and 4 (equal indices
// reflect nothing head-on). The sphere is GLU's, which carries texture coordinates.
void sceneFrame(int tile) {
  glViewport(0, 0, tile, tile);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(30, 1, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 2, 4.6, 0, 0, 0, 0, 1, 0);
  const float ambient[4] = {0.01f, 0.01f, 0.01f, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

TEST_F(ContactSheetGLTest, EveryProgramDrawsItsOwnPictureOfTheSphere) {
  const int tile = 192, columns = 4, count = sizeof kChoices / sizeof kChoices[0];
  cimg_library::CImg<unsigned char> sheet(tile * columns, tile * ((count + columns - 1) / columns),
                                          1, 3, 255);
  Texture2D checkers("checkers.png", GL_MODULATE);
  checkers.load();
  GLuint cube = 0;
  buildCubeMap(cube);
  glDisable(GL_TEXTURE_CUBE_MAP);
  std::vector<std::vector<unsigned char>> tiles;
  for (int n = 0; n < count; ++n) {
    const Choice& choice = kChoices[n];
    glClearColor(0.12f, 0.12f, 0.14f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sceneFrame(tile);
    // Lights drawn under the view transform, as the scene draws them.
    glMatrixMode(GL_MODELVIEW);
    PointLight point("Point Light", GL_LIGHT1, -5, 5, 5, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.2f, 0.1f,
                     0.1f, 0.4f, 0.7f, 0);
    DirectionalLight directional("Directional Light", GL_LIGHT0, 5, 5, 5, 0, 0.5f, 0.5f, 0, 0.5f,
                                 0.5f, 0.1f, 0.1f, 0.1f);
    SpotLight spot("Spot Light", GL_LIGHT2, 0, 5, 5, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.2f, 0.1f, 0.1f,
                   0.4f, 0.7f, 0);
    bool aimSpot = std::string(choice.program) == "sample_spotlight";
    for (Property* control : *spot.getProperties()->getChildren()) {
      if (!aimSpot) break;
      std::string label = control->getName();
      auto* range = dynamic_cast<RangeProperty*>(control);
      if (label == "Spotlight Y") range->setValue(-5);
      if (label == "Spotlight Z") range->setValue(-5.3f);
      if (label == "Cutoff") range->setValue(7);
    }
    point.draw();
    directional.draw();
    spot.draw();
    setDiffuseColor(1, 0.7f, 0.4f);
    setAmbientColor(1, 0.7f, 0.4f);
    setSpecularColor(1, 1, 1);
    setEmissiveColor(0.01f, 0.01f, 0.01f);
    setShininess(static_cast<float>(std::pow(2.7182817459106445, 3.5)));
    checkers.use();
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    if (std::string(choice.program) == "sample_environment_mapping")
      glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    ShaderProgram& program = load(choice.program);
    if (choice.uniforms) choice.uniforms(*this, program);
    glRotatef(-90, 1, 0, 0);
    GLUquadric* sphere = gluNewQuadric();
    gluQuadricTexture(sphere, GL_TRUE);
    gluSphere(sphere, 1.0, 64, 64);
    gluDeleteQuadric(sphere);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    std::vector<unsigned char> rgb = readPixels(tile, tile);
    for (int j = 0; j < tile; ++j)
      for (int i = 0; i < tile; ++i)
        for (int c = 0; c < 3; ++c)
          sheet((n % columns) * tile + i, (n / columns) * tile + (tile - 1 - j), 0, c) =
              rgb[(size_t(j) * tile + i) * 3 + c];
    // The sphere is drawn: its centre is not the background.
    Vec centre = pixel(rgb, tile / 2, tile / 2, tile);
    EXPECT_GT(std::abs(centre.x - 0.12) + std::abs(centre.y - 0.12) + std::abs(centre.z - 0.14),
              0.05)
        << choice.program;
    tiles.push_back(rgb);
  }
  // No two choices give the same picture.
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b) EXPECT_NE(tiles[a], tiles[b]) << a << " and " << b;
  glDeleteTextures(1, &cube);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_CUBE_MAP);
  if (const char* path = std::getenv("VEXEL_CONTACT_SHEET")) sheet.save_png(path);
}

}  // namespace
