// The scene against a real context: loading, the programs and uniforms each
// shader choice uses, what ends up on screen, and the difference image.
// The shader files are small test programs written into a temporary working
// directory under the scene's file names; each declares and uses every
// uniform its choice sets, and colours the shape by its program's index.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CurveFile.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "Light.h"
#include "Primitives.h"
#include "Scene.h"
#include "ScriptedDialogs.h"

#define cimg_display 0
#define cimg_use_png
#include <CImg.h>
#include <FL/glut.H>

namespace {

constexpr int kSize = 128;

// Reaches the scene's OpenGL names and its clock.
class SceneProbe : public Scene {
 public:
  GLuint program(int i) const { return programs[i].programName(); }
  GLuint textureName() const { return texture.getTextureName(); }
  GLuint cubeMap() const { return cubeMapTexture; }
  Light& light(int i) {
    Light* lights[3] = {&pointLight, &directionalLight, &spotLight};
    return *lights[i];
  }
};

const char* kStems[14] = {"shader",
                          "sample_shader",
                          "sample_texture",
                          "sample_spotlight",
                          "sample_cartoon",
                          "sample_ashikhmin",
                          "sample_ward",
                          "sample_schlick",
                          "sample_diffraction",
                          "sample_cook_torrance",
                          "sample_environment_mapping",
                          "sample_texture_mipmap",
                          "sample_stencil",
                          "sample_perlin"};

// The uniforms each program receives from some choice, with their GLSL types.
const std::vector<std::vector<std::pair<const char*, const char*>>> kUniforms = {
    {{"float", "brightness"}},
    {},
    {},
    {},
    {{"float", "border_thickness"}},
    {{"float", "anisoX"}, {"float", "anisoY"}, {"float", "lightScaleFactor"}},
    {{"float", "anisoX"}, {"float", "anisoY"}},
    {{"float", "indexOfRefraction1"}, {"float", "indexOfRefraction2"}},
    {{"float", "anisoX"}, {"float", "diffRed"}, {"float", "diffGreen"}, {"float", "diffBlue"}},
    {{"float", "beckmann_m"},
     {"int", "useSchlick"},
     {"float", "indexOfRefraction1"},
     {"float", "indexOfRefraction2"}},
    {{"samplerCube", "cubeTex"}, {"float", "interpolation"}},
    {},
    {},
    {{"float", "programTime"}, {"int", "mode"}},
};

const char* kVertex =
    "#version 120\n"
    "varying float height;\n"
    "void main() {\n"
    "  height = gl_Vertex.y;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_Position = ftransform();\n"
    "}\n";

// The shape (everything above the floor's y = -2) in the program's colour,
// red (p + 1) / 16, green `green`, blue 1/4; the floor dark grey, or, for
// program 2, the 2D texture. Every uniform feeds a term that is zero for any
// value a test sets, so none is optimised away.
std::string fragmentSource(int p, const char* green = "0.5") {
  std::string s = "#version 120\nvarying float height;\n";
  std::string unused = "0.0";
  for (auto& [type, name] : kUniforms[p]) {
    s += std::string("uniform ") + type + " " + name + ";\n";
    if (std::strcmp(type, "samplerCube") == 0)
      unused += std::string(" + textureCube(") + name + ", vec3(1.0, 0.0, 0.0)).r";
    else
      unused += std::string(" + float(") + name + ")";
  }
  if (p == 2) s += "uniform sampler2D checkers;\n";
  s += "void main() {\n";
  s += "  vec3 shape = vec3(" + std::to_string(p + 1) + ".0 / 16.0, " + green + ", 0.25);\n";
  if (p == 0) s += "  shape *= brightness;\n";
  if (p == 2)
    s += "  vec3 ground = texture2D(checkers, gl_TexCoord[0].st).rgb;\n";
  else
    s += "  vec3 ground = vec3(0.2);\n";
  s += "  vec3 colour = height > -1.5 ? shape : ground;\n";
  s += "  gl_FragColor = vec4(colour + vec3(step(1.0e6, " + unused + ")), 1.0);\n}\n";
  return s;
}

using Rgb = std::array<int, 3>;

struct Frame {
  std::vector<unsigned char> rgb;
  Rgb at(int x, int y) const {
    const unsigned char* p = &rgb[(y * kSize + x) * 3];
    return {p[0], p[1], p[2]};
  }
  bool black(int x, int y) const { return at(x, y) == Rgb{0, 0, 0}; }
};

Frame readFrame() {
  Frame f;
  f.rgb.resize(kSize * kSize * 3);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
  return f;
}

template <class T>
T& control(Model& model, const char* label) {
  for (Property* p : *model.getProperties()->getChildren())
    if (std::strcmp(p->getName(), label) == 0) return *dynamic_cast<T*>(p);
  ADD_FAILURE() << "no control " << label;
  throw std::runtime_error(label);
}

void choose(Scene& scene, int choice) {
  control<ChoiceProperty>(scene, "Shader To Use:").setValue(choice);
}

// Every uniform of the program set to a value no choice ever sets.
void poison(GLuint program) {
  if (program == 0) return;
  glUseProgram(program);
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[64];
    GLint size;
    GLenum type;
    glGetActiveUniform(program, i, sizeof name, nullptr, &size, &type, name);
    GLint location = glGetUniformLocation(program, name);
    if (location < 0) continue;
    if (type == GL_FLOAT)
      glUniform1f(location, -123.0f);
    else if (type == GL_INT || type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE)
      glUniform1i(location, 7);
  }
  glUseProgram(0);
}

class SceneGLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = new GlTestWindow(kSize, kSize);
    ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }

  // A fresh working directory with the run folder's checkers image and the
  // fourteen test programs.
  void SetUp() override {
    window->make_current();
    saved = drawState();
    char pattern[] = "/tmp/scene-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previousDir = cwd;
    std::filesystem::copy_file(std::string(VEXEL_RUN_DIR) + "/checkers.png", dir + "/checkers.png");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    for (int p = 0; p < 14; ++p) {
      write(std::string(kStems[p]) + ".vert", kVertex);
      write(std::string(kStems[p]) + ".frag", fragmentSource(p));
    }

    // What the view sets up before the scene draws.
    glViewport(0, 0, kSize, kSize);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 1);
    drawState().showLightCameraMarkers = false;
    perspectiveCamera();
  }
  void TearDown() override {
    glUseProgram(0);
    drawState() = saved;
    EXPECT_EQ(chdir(previousDir.c_str()), 0);
    std::filesystem::remove_all(dir);
  }

  void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

  // From the front, a little above, far enough back to see the lights.
  void perspectiveCamera() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 2, 16, 0, 0, 0, 0, 1, 0);
  }

  // One frame the way the view draws it.
  Frame drawFrame(Scene& scene) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (drawState().showLightCameraMarkers) drawAxesMarker();
    scene.draw();
    return readFrame();
  }

  static GlTestWindow* window;
  DrawState saved;
  std::string dir, previousDir;
  ScriptedDialogs dialogs;
};
GlTestWindow* SceneGLTest::window = nullptr;

// Program and shader objects alive in the context.
int liveShaderObjects() {
  int count = 0;
  for (GLuint name = 1; name < 5000; ++name)
    if (glIsProgram(name) || glIsShader(name)) ++count;
  return count;
}

TEST_F(SceneGLTest, ConstructingMakesNoOpenGLObjectAndChangesNoState) {
  while (glGetError() != GL_NO_ERROR) {
  }
  int objects = liveShaderObjects();
  GLuint before;
  glGenTextures(1, &before);
  float ambient[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  GLboolean lighting = glIsEnabled(GL_LIGHTING);

  {
    SceneProbe scene;
    EXPECT_EQ(scene.textureName(), 0u);
    EXPECT_EQ(scene.cubeMap(), 0u);
    for (int p = 0; p < 14; ++p) EXPECT_EQ(scene.program(p), 0u);
  }

  EXPECT_EQ(liveShaderObjects(), objects);
  // No texture name was taken in between.
  GLuint after;
  glGenTextures(1, &after);
  EXPECT_EQ(after, before + 1);
  glDeleteTextures(1, &before);
  glDeleteTextures(1, &after);
  float ambientAfter[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambientAfter);
  EXPECT_EQ(std::memcmp(ambient, ambientAfter, sizeof ambient), 0);
  EXPECT_EQ(glIsEnabled(GL_LIGHTING), lighting);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each choice binds its program (the shape shows the program's colour) and
// sets its uniforms by name and type; draw leaves no program bound.
TEST_F(SceneGLTest, EveryChoiceDrawsWithItsProgramAndSetsItsUniforms) {
  SceneProbe scene;
  scene.load();
  ASSERT_TRUE(dialogs.alerts.empty()) << dialogs.alerts[0];
  control<RangeProperty>(scene, "Brightness").setValue(0.6f);
  control<RangeProperty>(scene, "Anisotropic X").setValue(1.3f);
  control<RangeProperty>(scene, "Anisotropic Y").setValue(0.7f);
  control<RangeProperty>(scene, "Ashikhmin Light Scale").setValue(2.2f);
  control<RangeProperty>(scene, "Schlick N1").setValue(1.5f);
  control<RangeProperty>(scene, "Schlick N2").setValue(3.25f);
  control<RangeProperty>(scene, "Cartoon Border Thickness").setValue(0.45f);
  control<RangeProperty>(scene, "Cook-Torrance Glossiness").setValue(0.75f);
  control<RangeProperty>(scene, "Environment Mapped Interpolation").setValue(0.8f);
  control<RGBProperty>(scene, "Diffraction Color").setColor(0.2f, 0.5f, 0.9f);

  struct Case {
    int choice;
    int program;
    std::map<std::string, float> floats;
    std::map<std::string, int> ints;
  };
  const std::vector<Case> cases = {
      {1, 0, {{"brightness", 0.6f}}, {}},
      {2, 1, {}, {}},
      {4, 2, {}, {}},
      {5, 3, {}, {}},
      {6, 4, {{"border_thickness", 0.45f}}, {}},
      {7, 5, {{"anisoX", 1.3f}, {"anisoY", 0.7f}, {"lightScaleFactor", 2.2f}}, {}},
      {8, 6, {{"anisoX", 1.3f}, {"anisoY", 0.7f}}, {}},
      {9, 7, {{"indexOfRefraction1", 1.5f}, {"indexOfRefraction2", 3.25f}}, {}},
      {10, 8, {{"anisoX", 1.3f}, {"diffRed", 0.2f}, {"diffGreen", 0.5f}, {"diffBlue", 0.9f}}, {}},
      {11, 9, {{"beckmann_m", 0.75f}}, {{"useSchlick", 0}}},
      {12,
       9,
       {{"beckmann_m", 0.75f}, {"indexOfRefraction1", 1.5f}, {"indexOfRefraction2", 3.25f}},
       {{"useSchlick", 1}}},
      {13, 10, {{"interpolation", 0.8f}}, {{"cubeTex", 0}}},
      {14, 11, {}, {}},
      {15, 12, {}, {}},
      {16, 13, {}, {{"mode", 0}}},
      {17, 13, {}, {{"mode", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("choice " + std::to_string(c.choice));
    for (int p = 0; p < 14; ++p) poison(scene.program(p));
    choose(scene, c.choice);
    Frame frame = drawFrame(scene);

    GLint current = -1, bound2d = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound2d);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(bound2d, 0);
    // The middle of the view is the sphere, in its program's colour.
    float scale = c.program == 0 ? 0.6f : 1.0f;
    Rgb expected = {int(std::lround(255 * scale * (c.program + 1) / 16.0)),
                    int(std::lround(255 * scale * 0.5)), int(std::lround(255 * scale * 0.25))};
    Rgb middle = frame.at(kSize / 2, kSize / 2);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(middle[k], expected[k], 1);

    GLuint program = scene.program(c.program);
    for (auto& [name, value] : c.floats) {
      float got = 0;
      glGetUniformfv(program, glGetUniformLocation(program, name.c_str()), &got);
      EXPECT_FLOAT_EQ(got, value) << name;
    }
    for (auto& [name, value] : c.ints) {
      GLint got = -1;
      glGetUniformiv(program, glGetUniformLocation(program, name.c_str()), &got);
      EXPECT_EQ(got, value) << name;
    }
    if (c.choice == 13) {
      GLint cube = -1;
      glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &cube);
      EXPECT_EQ(GLuint(cube), scene.cubeMap());
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// "programTime" follows the wall clock, frame by frame, while the scene's own
// animation clock stands still.
TEST_F(SceneGLTest, PerlinTimeIsRealElapsedSeconds) {
  SceneProbe scene;
  scene.load();
  GLuint program = scene.program(13);
  GLint location = glGetUniformLocation(program, "programTime");
  choose(scene, 16);
  float first = -1, second = -1;
  drawFrame(scene);
  glGetUniformfv(program, location, &first);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  drawFrame(scene);
  glGetUniformfv(program, location, &second);
  EXPECT_GE(first, 0.0f);
  EXPECT_GT(second - first, 0.25f);
  // Seconds, not milliseconds (300). The bound leaves room for a first frame
  // that compiles its shaders on a busy machine, which took up to 1.9 s.
  EXPECT_LT(second - first, 10.0f);
}

// In the fixed-function pipeline the checkers image would replace the lit
// colour; "None" must show the lit floor and shape all the same. The cube
// map is disabled, as after a load that stopped before it.
TEST_F(SceneGLTest, NoneDrawsUntexturedEvenWithTheCheckeredTextureOn) {
  SceneProbe scene;
  scene.load();
  glDisable(GL_TEXTURE_CUBE_MAP);
  ASSERT_TRUE(control<BooleanProperty>(scene, "Use Checkered Texture").getValue());
  Frame textureOn = drawFrame(scene);
  control<BooleanProperty>(scene, "Use Checkered Texture").setValue(false);
  Frame textureOff = drawFrame(scene);
  EXPECT_EQ(textureOn.rgb, textureOff.rgb);

  // The sphere is lit in its warm diffuse colour, not black or white.
  Rgb middle = textureOn.at(kSize / 2, kSize / 2);
  EXPECT_GT(middle[0], middle[2] + 20);
  // Lit floor below it: grey-free warm light from the point and spot lights.
  EXPECT_FALSE(textureOn.black(kSize / 2, 20));
}

// Seen from above, the floor carries the image once, upright with its top
// edge away from the viewer: red, green / blue, white quadrants. Without
// "Use Checkered Texture" the program samples no texture.
TEST_F(SceneGLTest, FloorCarriesTheTextureOnceWithItsTopAwayFromTheViewer) {
  cimg_library::CImg<unsigned char> image(8, 8, 1, 3, 0);
  cimg_forXY(image, x, y) {
    bool right = x >= 4, bottom = y >= 4;
    image(x, y, 0, 0) = (!right && !bottom) || (right && bottom) ? 255 : 0;
    image(x, y, 0, 1) = right ? 255 : 0;
    image(x, y, 0, 2) = bottom ? 255 : 0;
  }
  image.save_png("checkers.png");
  SceneProbe scene;
  scene.load();
  choose(scene, 4);  // "Solution Shader with texture": program 2 samples it on the floor

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-11, 11, -11, 11, 1, 40);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 20, 0, 0, 0, 0, 0, 0, -1);
  // Quadrant centres at x, z = ±5.
  const int nearCol = 35, farCol = 93;
  Frame frame = drawFrame(scene);
  EXPECT_EQ(frame.at(nearCol, farCol), (Rgb{255, 0, 0}));   // far left
  EXPECT_EQ(frame.at(farCol, farCol), (Rgb{0, 255, 0}));    // far right
  EXPECT_EQ(frame.at(nearCol, nearCol), (Rgb{0, 0, 255}));  // near left
  EXPECT_EQ(frame.at(farCol, nearCol), (Rgb{255, 255, 255}));

  control<BooleanProperty>(scene, "Use Checkered Texture").setValue(false);
  frame = drawFrame(scene);
  for (int x : {nearCol, farCol})
    for (int y : {nearCol, farCol}) EXPECT_TRUE(frame.black(x, y)) << x << "," << y;
}

TEST_F(SceneGLTest, ShininessIsEToTheControlAndOpenGLRefusesMoreThan128) {
  SceneProbe scene;
  auto& lnSpec = control<RangeProperty>(scene, "ln(Specular Exponent)");
  auto glShininess = [] {
    float s = -1;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &s);
    return s;
  };
  const double e = 2.7182817459106445;

  for (float v : {0.0f, 3.5f, 4.8f}) {
    lnSpec.setValue(v);
    drawFrame(scene);
    float expected = static_cast<float>(std::pow(e, double(v)));
    EXPECT_EQ(drawState().shininess, expected) << v;
    EXPECT_EQ(glShininess(), expected) << v;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  const float before = glShininess();
  lnSpec.setValue(5);
  drawFrame(scene);
  EXPECT_NEAR(drawState().shininess, 148.41f, 0.01f);
  EXPECT_EQ(glShininess(), before);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

// Seen from the front in an orthographic view at 16 pixels per unit: the
// frustum hangs below the origin, radius 1 at the top, 1.8 at y = -1.8.
TEST_F(SceneGLTest, CylinderIsAFrustumWideningDownwardsFromTheOrigin) {
  SceneProbe scene;
  control<ChoiceProperty>(scene, "Model Shape:").setValue(2);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-4, 4, -4, 4, -20, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Frame frame = drawFrame(scene);

  auto width = [&](float y) {
    int row = int((y + 4) * 16), count = 0;
    for (int x = 0; x < kSize; ++x) count += !frame.black(x, row);
    return count / 16.0f;
  };
  EXPECT_NEAR(width(-0.1f), 2 * (1 + 0.8f * 0.1f / 1.8f), 0.15f);
  EXPECT_NEAR(width(-1.7f), 2 * (1 + 0.8f * 1.7f / 1.8f), 0.15f);
  EXPECT_EQ(width(0.5f), 0);
  EXPECT_EQ(width(1.5f), 0);
}

int polygonsIn(const std::vector<float>& feedback, int used) {
  int polygons = 0;
  for (int i = 0; i < used;) {
    int token = int(feedback[i]);
    if (token == GL_POLYGON_TOKEN) {
      ++polygons;
      i += 2 + 2 * int(feedback[i + 1]);
    } else if (token == GL_PASS_THROUGH_TOKEN || token == GL_POINT_TOKEN ||
               token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
               token == GL_COPY_PIXEL_TOKEN) {
      i += token == GL_PASS_THROUGH_TOKEN ? 2 : 3;
    } else {
      i += 5;  // lines
    }
  }
  return polygons;
}

// Polygons that reach the rasteriser while `draw` runs, none clipped.
template <class F>
int polygonsDrawn(F draw) {
  static std::vector<float> buffer(1 << 20);
  glFeedbackBuffer(GLsizei(buffer.size()), GL_2D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  int used = glRenderMode(GL_RENDER);
  EXPECT_GE(used, 0) << "feedback buffer too small";
  return polygonsIn(buffer, used);
}

// The sphere and torus are as fine as the quality level asks: the scene's
// frame has exactly the polygons of the toolkit's shape at n plus the floor.
TEST_F(SceneGLTest, SphereAndTorusTessellationFollowsTheQuality) {
  SceneProbe scene;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-12, 12, -12, 12, -30, 30);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(30, 1, 0, 0);
  const int ground = polygonsDrawn([] {
    glBegin(GL_QUADS);
    glVertex3f(-10, -2, -10);
    glVertex3f(10, -2, -10);
    glVertex3f(10, -2, 10);
    glVertex3f(-10, -2, 10);
    glEnd();
  });

  const std::pair<int, int> levels[] = {{High, 64}, {Medium, 20}, {Low, 12}, {Poor, 8}, {7, 16}};
  for (auto [quality, n] : levels) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    setQuality(quality);
    control<ChoiceProperty>(scene, "Model Shape:").setValue(0);
    EXPECT_EQ(polygonsDrawn([&] { scene.draw(); }),
              polygonsDrawn([n = n] { glutSolidSphere(1.0, n, n); }) + ground);
    control<ChoiceProperty>(scene, "Model Shape:").setValue(3);
    EXPECT_EQ(polygonsDrawn([&] { scene.draw(); }),
              polygonsDrawn([n = n] { glutSolidTorus(0.5, 1.0, n, n); }) + ground);
  }
}

// Values a program can set but the lists do not hold: the floor alone, and
// the fixed-function pipeline.
TEST_F(SceneGLTest, ShapeOrShaderOutsideTheirListsDrawTheFloorAloneOrFixedFunction) {
  SceneProbe scene;
  scene.load();
  Frame floorAndSphere = drawFrame(scene);
  ASSERT_FALSE(floorAndSphere.black(kSize / 2, kSize / 2));

  for (int shape : {7, -1, 1000}) {
    control<ChoiceProperty>(scene, "Model Shape:").setValue(shape);
    Frame frame = drawFrame(scene);
    EXPECT_TRUE(frame.black(kSize / 2, kSize / 2)) << shape;  // no shape in the middle
    EXPECT_EQ(frame.at(kSize / 2, 20), floorAndSphere.at(kSize / 2, 20)) << shape;  // the floor
  }
  control<ChoiceProperty>(scene, "Model Shape:").setValue(0);
  for (int choice : {18, -1, 99}) {
    choose(scene, choice);
    EXPECT_EQ(drawFrame(scene).rgb, floorAndSphere.rgb) << choice;
  }
}

// With markers on, the lights' crosses and the axes are drawn before the
// student's pass only, so they are the one difference between two equal
// programs; everything else is black.
TEST_F(SceneGLTest, DifferenceOfEqualProgramsIsBlackButForTheMarkers) {
  write("shader.vert", kVertex);
  write("shader.frag", fragmentSource(1));
  SceneProbe scene;
  scene.load();
  choose(scene, 3);

  Frame frame = drawFrame(scene);
  for (size_t k = 0; k < frame.rgb.size(); ++k) ASSERT_EQ(frame.rgb[k], 0) << "byte " << k;

  // Where the markers are: the solution's frame with and without them.
  choose(scene, 2);
  Frame plain = drawFrame(scene);
  drawState().showLightCameraMarkers = true;
  Frame marked = drawFrame(scene);
  choose(scene, 3);
  frame = drawFrame(scene);
  int markerPixels = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      bool marker = marked.at(x, y) != plain.at(x, y);
      markerPixels += marker;
      if (!marker) {
        EXPECT_TRUE(frame.black(x, y)) << x << "," << y;
      }
    }
  EXPECT_GT(markerPixels, 20);
  int shown = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) shown += !frame.black(x, y);
  EXPECT_GT(shown, markerPixels / 2);
}

// A student shader that differs only in the shape's green: pure green
// exactly where the shape is, black elsewhere; the pack and unpack state
// describe the view's rows afterwards.
TEST_F(SceneGLTest, DifferenceInGreenAloneShowsPureGreenWhereTheShapeIs) {
  write("shader.vert", kVertex);
  write("shader.frag", fragmentSource(1, "0.9"));
  SceneProbe scene;
  scene.load();
  choose(scene, 2);
  Frame solution = drawFrame(scene);
  const Rgb shapeColour = solution.at(kSize / 2, kSize / 2);

  choose(scene, 3);
  Frame frame = drawFrame(scene);
  int shapePixels = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      bool shape = solution.at(x, y) == shapeColour;
      shapePixels += shape;
      const Rgb expected = shape ? Rgb{0, 255, 0} : Rgb{0, 0, 0};
      EXPECT_EQ(frame.at(x, y), expected) << x << "," << y;
    }
  EXPECT_GT(shapePixels, 50);

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene.draw();
  GLint packAlign, packRow, unpackAlign, unpackRow;
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlign);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &packRow);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlign);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRow);
  EXPECT_EQ(packAlign, 1);
  EXPECT_EQ(packRow, kSize);
  EXPECT_EQ(unpackAlign, 1);
  EXPECT_EQ(unpackRow, kSize);
}

// Without the student's program both passes would draw with the fixed
// pipeline, black like a match: a dark red band with white letters across
// the top says instead that nothing was compared, until a load of both
// programs goes through.
TEST_F(SceneGLTest, DifferenceWithoutTheStudentsProgramSaysNothingWasCompared) {
  write("shader.vert", kVertex);
  write("shader.frag", fragmentSource(1));
  SceneProbe scene;
  scene.load();
  choose(scene, 3);
  auto isBlack = [](const Frame& f) {
    return std::all_of(f.rgb.begin(), f.rgb.end(), [](unsigned char c) { return c == 0; });
  };
  ASSERT_TRUE(isBlack(drawFrame(scene)));

  write("shader.frag", "this is not GLSL\n");
  EXPECT_THROW(scene.load(), bool);
  ASSERT_EQ(scene.program(0), 0u);
  Frame notice = drawFrame(scene);
  const int band = 64;  // three lines of 18 pixels and a margin
  int red = 0, white = 0;
  for (int y = kSize - band; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const Rgb c = notice.at(x, y);
      red += c[0] >= 120 && c[0] <= 135 && c[1] == 0 && c[2] == 0;
      white += c == Rgb{255, 255, 255};
    }
  EXPECT_GT(white, 200);
  EXPECT_EQ(red + white, band * kSize);

  write("shader.frag", fragmentSource(1));
  scene.load();
  EXPECT_TRUE(isBlack(drawFrame(scene)));
}

// A view with no area: nothing read, drawn or cleared; the frame keeps what
// it had and the next real frame works.
TEST_F(SceneGLTest, DifferenceAtAZeroViewportTouchesNothing) {
  SceneProbe scene;
  scene.load();
  choose(scene, 3);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearColor(0, 0, 0, 1);
  glViewport(0, 0, 0, 0);
  scene.draw();
  glViewport(0, 0, kSize, kSize);
  Frame frame = readFrame();
  EXPECT_EQ(frame.at(0, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(frame.at(kSize / 2, kSize / 2), (Rgb{0, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Missing, the texture is told by its own alert alone: the load adds no
// word of its own, on the screen or on standard output.
TEST_F(SceneGLTest, AMissingTextureStopsTheLoadBeforeAnyProgramWithItsAlertAlone) {
  std::filesystem::remove("checkers.png");
  SceneProbe scene;
  testing::internal::CaptureStdout();
  EXPECT_THROW(scene.load(), bool);
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0], "Failed to load texture checkers.png.");
  EXPECT_EQ(said, "");
  for (int p = 0; p < 14; ++p) EXPECT_EQ(scene.program(p), 0u) << p;
  EXPECT_EQ(scene.cubeMap(), 0u);
}

// A texture that is there but cannot be decoded keeps the plain message.
TEST_F(SceneGLTest, AnUnreadableTextureStopsTheLoadBeforeAnyProgram) {
  write("checkers.png", "not a picture");
  SceneProbe scene;
  EXPECT_THROW(scene.load(), bool);
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0], "Failed to load texture checkers.png.");
  for (int p = 0; p < 14; ++p) EXPECT_EQ(scene.program(p), 0u) << p;
  EXPECT_EQ(scene.cubeMap(), 0u);
}

TEST_F(SceneGLTest, AFailingStudentProgramStopsTheLoadBeforeTheSolutionsAndTheCubeMap) {
  write("shader.frag", "#version 120\nvoid main() { gl_FragColor = vec4(1.0) }\n");
  SceneProbe scene;
  EXPECT_THROW(scene.load(), bool);
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].rfind("Failed to compile shader shader.frag:\n", 0), 0u);
  EXPECT_NE(scene.textureName(), 0u);
  for (int p = 0; p < 14; ++p) EXPECT_EQ(scene.program(p), 0u) << p;
  EXPECT_EQ(scene.cubeMap(), 0u);
}

// A reload that fails at the student program keeps the solutions and the
// cube map of the load before, and they still draw.
TEST_F(SceneGLTest, AFailedReloadKeepsWhatEarlierLoadsMadeWorking) {
  SceneProbe scene;
  scene.load();
  GLuint solutions[14], cube = scene.cubeMap();
  for (int p = 1; p < 14; ++p) solutions[p] = scene.program(p);
  choose(scene, 2);
  Frame before = drawFrame(scene);

  write("shader.frag", "#version 120\nvoid main() { gl_FragColor = vec4(1.0) }\n");
  EXPECT_THROW(scene.load(), bool);
  EXPECT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(scene.program(0), 0u);
  EXPECT_NE(scene.textureName(), 0u);
  for (int p = 1; p < 14; ++p) EXPECT_EQ(scene.program(p), solutions[p]) << p;
  EXPECT_EQ(scene.cubeMap(), cube);
  EXPECT_TRUE(glIsTexture(cube));

  EXPECT_EQ(drawFrame(scene).rgb, before.rgb);
  // The student's choice falls back to the fixed-function pipeline.
  control<BooleanProperty>(scene, "Use Checkered Texture").setValue(false);
  choose(scene, 0);
  Frame fixedFunction = drawFrame(scene);
  choose(scene, 1);
  EXPECT_EQ(drawFrame(scene).rgb, fixedFunction.rgb);
}

// The programs the program ships: the solution sources and the student pair
// of the run folder, in place of the test programs.
void useShippedPrograms() {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(std::string(VEXEL_RUN_DIR) + "/../shaders/glsl"))
    fs::copy_file(entry.path(), entry.path().filename(), fs::copy_options::overwrite_existing);
  for (const char* name : {"shader.vert", "shader.frag"})
    fs::copy_file(std::string(VEXEL_RUN_DIR) + "/" + name, name,
                  fs::copy_options::overwrite_existing);
}

// Mean of red + green + blue over the rows in [y0, y1).
double meanBrightness(const Frame& f, int y0, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < kSize; ++x) {
      Rgb c = f.at(x, y);
      sum += c[0] + c[1] + c[2];
    }
  return sum / ((y1 - y0) * kSize);
}

// Rows that show only the floor from the test camera.
const int kFloorRows[2] = {10, 50};

// Moves each light to its mirror image in the floor's plane (y = -2), its
// spot direction mirrored too, so that it shines on the floor from below as
// it did from above; a second call puts it back.
void mirrorInFloor(SceneProbe& scene) {
  for (int i = 0; i < 3; ++i) {
    auto& y = control<RangeProperty>(scene.light(i), "Light Y");
    bool directional = i == 1;
    y.setValue(directional ? -y.getValue() : -4 - y.getValue());
    if (i == 2) {
      auto& spotY = control<RangeProperty>(scene.light(i), "Spotlight Y");
      spotY.setValue(-spotY.getValue());
    }
  }
}

// One-sided lighting with the normal as given, as the fixed pipeline does:
// every choice lights the floor (wound clockwise seen from above) from
// above and leaves it dark when the lights are below it.
TEST_F(SceneGLTest, EveryChoiceLightsTheFloorFromAbove) {
  useShippedPrograms();
  SceneProbe scene;
  scene.load();
  ASSERT_TRUE(dialogs.alerts.empty()) << dialogs.alerts[0];
  // The spot light points up by default; aimed down at the floor it lights
  // it for the spotlight program too. A white specular colour would make the
  // Ashikhmin program a pure metal, with no diffuse layer to light the floor.
  control<RangeProperty>(scene.light(2), "Spotlight Y").setValue(-1);
  control<RGBProperty>(scene, "Specular Color").setColor(0.5f, 0.5f, 0.5f);
  for (int choice = 0; choice < 18; ++choice) {
    if (choice == 3) continue;  // the difference image: see the test below
    SCOPED_TRACE("choice " + std::to_string(choice));
    choose(scene, choice);
    double above = meanBrightness(drawFrame(scene), kFloorRows[0], kFloorRows[1]);
    mirrorInFloor(scene);
    double below = meanBrightness(drawFrame(scene), kFloorRows[0], kFloorRows[1]);
    mirrorInFloor(scene);  // and back
    std::printf("choice %d: floor %.1f lit from above, %.1f from below\n", choice, above, below);
    EXPECT_GT(above, below + 20);
  }
}

// The toolkit's teapot is wound clockwise as well: the solution shows it as
// bright as the fixed pipeline does, not dark.
TEST_F(SceneGLTest, TheSolutionLightsTheTeapotAsTheFixedPipelineDoes) {
  useShippedPrograms();
  SceneProbe scene;
  scene.load();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 1.5, 4, 0, 0, 0, 0, 1, 0);
  auto& shape = control<ChoiceProperty>(scene, "Model Shape:");
  shape.setValue(7);  // nothing but the floor
  Frame floor = drawFrame(scene);
  shape.setValue(5);
  Frame fixed = drawFrame(scene);
  choose(scene, 2);
  Frame solution = drawFrame(scene);
  double sumFixed = 0, sumSolution = 0;
  int pixels = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (fixed.at(x, y) == floor.at(x, y)) continue;
      ++pixels;
      for (int k = 0; k < 3; ++k) {
        sumFixed += fixed.at(x, y)[k];
        sumSolution += solution.at(x, y)[k];
      }
    }
  std::printf("teapot over %d pixels: mean %.1f under None, %.1f under the solution\n", pixels,
              sumFixed / pixels, sumSolution / pixels);
  EXPECT_GT(pixels, 2000);
  EXPECT_NEAR(sumSolution / sumFixed, 1.0, 0.15);
}

// A student Blinn-Phong written the usual way, without turning the normal
// round on back faces: the difference image shows nothing on the floor.
TEST_F(SceneGLTest, StudentBlinnPhongDiffersFromTheSolutionNowhereOnTheFloor) {
  useShippedPrograms();
  write("shader.vert",
        "#version 110\n"
        "varying vec3 position;\n"
        "varying vec3 normal;\n"
        "void main() {\n"
        "  position = vec3(gl_ModelViewMatrix * gl_Vertex);\n"
        "  normal = gl_NormalMatrix * gl_Normal;\n"
        "  gl_Position = ftransform();\n"
        "}\n");
  write("shader.frag",
        "#version 110\n"
        "uniform float brightness;\n"
        "varying vec3 position;\n"
        "varying vec3 normal;\n"
        "void main() {\n"
        "  vec3 N = normalize(normal);\n"
        "  vec3 V = normalize(-position);\n"
        "  vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;\n"
        "  for (int i = 0; i < 3; ++i) {\n"
        "    vec4 p = gl_LightSource[i].position;\n"
        "    vec3 L;\n"
        "    float fade = 1.0;\n"
        "    if (p.w == 0.0) {\n"
        "      L = normalize(p.xyz);\n"
        "    } else {\n"
        "      vec3 toLight = p.xyz / p.w - position;\n"
        "      float d = length(toLight);\n"
        "      L = toLight / d;\n"
        "      fade = 1.0 / (gl_LightSource[i].constantAttenuation +\n"
        "                    gl_LightSource[i].linearAttenuation * d +\n"
        "                    gl_LightSource[i].quadraticAttenuation * d * d);\n"
        "    }\n"
        "    if (gl_LightSource[i].spotCutoff != 180.0) {\n"
        "      float c = dot(-L, normalize(gl_LightSource[i].spotDirection));\n"
        "      fade *= c >= gl_LightSource[i].spotCosCutoff\n"
        "                  ? pow(max(c, 0.0), gl_LightSource[i].spotExponent) : 0.0;\n"
        "    }\n"
        "    float NdotL = dot(N, L);\n"
        "    vec3 lit = gl_FrontLightProduct[i].ambient.rgb +\n"
        "               max(NdotL, 0.0) * gl_FrontLightProduct[i].diffuse.rgb;\n"
        "    if (NdotL > 0.0) {\n"
        "      vec3 H = normalize(L + V);\n"
        "      lit += pow(max(dot(N, H), 0.0), gl_FrontMaterial.shininess) *\n"
        "             gl_FrontLightProduct[i].specular.rgb;\n"
        "    }\n"
        "    colour += fade * lit;\n"
        "  }\n"
        "  gl_FragColor = vec4(brightness * colour, gl_FrontMaterial.diffuse.a);\n"
        "}\n");
  SceneProbe scene;
  scene.load();
  ASSERT_TRUE(dialogs.alerts.empty()) << dialogs.alerts[0];
  choose(scene, 3);
  Frame frame = drawFrame(scene);
  int differing = 0;
  for (int y = kFloorRows[0]; y < kFloorRows[1]; ++y)
    for (int x = 0; x < kSize; ++x) differing += !frame.black(x, y);
  EXPECT_EQ(differing, 0);
}

// Whether each shape looks the way the View menu says. Seen from close by,
// under the fixed pipeline, with a curve loaded for the revolution.
class DrawModeGLTest : public SceneGLTest {
 protected:
  void SetUp() override {
    SceneGLTest::SetUp();
    for (int q = 0; q < 4; ++q) savedCurves[q] = revolutionCurves[q];
    ASSERT_EQ(loadCurveFile(VEXEL_RUN_DIR "/curves/sample1_curve.apts", revolutionCurves), 0);
    // Close enough that even the teapot's facets are several pixels wide,
    // with the floor's far half behind the shape.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(25, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0.5, 5, 0, -0.5, 0, 0, 1, 0);
  }
  void TearDown() override {
    for (int q = 0; q < 4; ++q) revolutionCurves[q] = savedCurves[q];
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    SceneGLTest::TearDown();
  }

  // The frame of `shape` in `mode` drawn from the state the view starts
  // with: filled polygons, smooth shading.
  Frame fresh(SceneProbe& scene, int shape, int mode) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    return frame(scene, shape, mode);
  }
  Frame frame(SceneProbe& scene, int shape, int mode) {
    control<ChoiceProperty>(scene, "Model Shape:").setValue(shape);
    setDrawMode(mode);
    return drawFrame(scene);
  }

  std::vector<CurvePoint> savedCurves[4];
};

const char* kShapeNames[7] = {"sphere",      "cube",   "cylinder",  "torus",
                              "icosahedron", "teapot", "revolution"};

// Over the pixels where the shape is drawn (where its frame differs from the
// floor's alone): how many show the background, and how many equal their
// right-hand neighbour.
struct ShapePixels {
  int background = 0, pixels = 0, sameAsNext = 0;
};
ShapePixels shapePixels(const Frame& f, const Frame& shape, const Frame& floorAlone) {
  ShapePixels m;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x + 1 < kSize; ++x) {
      if (shape.at(x, y) == floorAlone.at(x, y)) continue;
      ++m.pixels;
      m.background += f.black(x, y);
      m.sameAsNext += f.at(x, y) == f.at(x + 1, y);
    }
  return m;
}

// Wireframe leaves the background showing between the lines, flat shading
// gives each facet one colour, normal shading is smooth; each shape in each
// mode, starting from the view's initial state.
TEST_F(DrawModeGLTest, EveryShapeShowsTheModeOfTheViewMenu) {
  SceneProbe scene;
  for (int shape = 0; shape < 7; ++shape) {
    SCOPED_TRACE(kShapeNames[shape]);
    Frame floorAlone = fresh(scene, 7, Normal), filled = fresh(scene, shape, Normal);
    ShapePixels normal = shapePixels(filled, filled, floorAlone);
    ShapePixels flat = shapePixels(fresh(scene, shape, FlatShaded), filled, floorAlone);
    ShapePixels wire = shapePixels(fresh(scene, shape, Wireframe), filled, floorAlone);
    std::printf("%s over %d pixels: background %d / %d / %d, equal neighbours %d / %d / %d\n",
                kShapeNames[shape], normal.pixels, normal.background, flat.background,
                wire.background, normal.sameAsNext, flat.sameAsNext, wire.sameAsNext);
    EXPECT_GT(normal.pixels, 1000);
    EXPECT_EQ(normal.background, 0);
    EXPECT_EQ(flat.background, 0);
    EXPECT_GT(wire.background, normal.pixels / 6);
    // Colour steps between neighbours: only at the facets' edges when flat.
    EXPECT_LT(flat.pixels - flat.sameAsNext, (normal.pixels - normal.sameAsNext) / 3);
  }
}

// However the modes, shapes and markers came before, a frame is the one the
// same shape and mode give from a fresh start.
TEST_F(DrawModeGLTest, AFrameDoesNotDependOnWhatWasDrawnBefore) {
  SceneProbe scene;
  std::map<std::pair<int, int>, Frame> expected;
  for (int shape = 0; shape < 7; ++shape)
    for (int mode : {Normal, FlatShaded, Wireframe})
      expected[{shape, mode}] = fresh(scene, shape, mode);

  // Every shape after every other in another mode, each mode after each.
  const int modes[3] = {Wireframe, Normal, FlatShaded};
  int step = 0;
  for (int before = 0; before < 7; ++before)
    for (int shape = 0; shape < 7; ++shape) {
      int mode = modes[step % 3], beforeMode = modes[(step + 1 + before % 2) % 3];
      ++step;
      frame(scene, before, beforeMode);
      SCOPED_TRACE(std::string(kShapeNames[shape]) + " after " + kShapeNames[before]);
      const Frame& want = expected[std::make_pair(shape, mode)];
      EXPECT_EQ(frame(scene, shape, mode).rgb, want.rgb) << "mode " << mode;
    }

  // The markers on for a frame, then off again.
  for (int shape = 0; shape < 7; ++shape)
    for (int mode : {Normal, FlatShaded, Wireframe}) {
      drawState().showLightCameraMarkers = true;
      frame(scene, shape, mode);
      drawState().showLightCameraMarkers = false;
      SCOPED_TRACE(std::string(kShapeNames[shape]) + " after the markers");
      const Frame& want = expected[std::make_pair(shape, mode)];
      EXPECT_EQ(frame(scene, shape, mode).rgb, want.rgb) << "mode " << mode;
    }

  // The reference sphere, just left of the view, leaves smooth shading
  // behind whatever the mode; the floor drawn after it follows the mode.
  auto& reference = control<BooleanProperty>(scene, "Show Reference Unit Sphere");
  for (int mode : {Normal, FlatShaded, Wireframe}) {
    reference.setValue(true);
    Frame withReference = frame(scene, 0, mode);
    reference.setValue(false);
    const Frame& want = expected[std::make_pair(0, mode)];
    EXPECT_EQ(withReference.rgb, want.rgb) << "reference sphere on, mode " << mode;
  }
}

}  // namespace
