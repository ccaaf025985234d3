/*
 * Provides the shared fixture and reference model for GLSL program tests. SetUpTestSuite opens one
 * window for the whole suite, copies the program sources into a temporary folder and changes into
 * it; each test then configures lights and material through the scene's own light classes and
 * DrawState setters, loads a program, and draws a sphere or plane. FixedFunctionState::read
 * snapshots the resulting GL light and material state, and blinnPhong turns that snapshot into the
 * colour expected at an analytic Surface point. compareSurface walks every pixel, rebuilds its
 * surface through a geometry callback, skips points where rounding or interpolation could flip the
 * result, and counts channel errors above 2 of 255. compareSurface reads GL state when it is
 * called, so the lights and material used for drawing must still be current then.
 */
#include "GlslHarness.h"

#include <GL/glu.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "DirectionalLight.h"
#include "DrawState.h"
#include "PointLight.h"
#include "SpotLight.h"

namespace fs = std::filesystem;

double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const Vec& v) { return std::sqrt(dot(v, v)); }
Vec normalize(const Vec& v) { return v * (1 / length(v)); }
// Clamps each channel to [0, 1] on its own, so (1.3, 0.5, -0.2) becomes (1, 0.5, 0).
Vec clamp01(const Vec& v) {
  auto c = [](double a) { return std::min(1.0, std::max(0.0, a)); };
  return {c(v.x), c(v.y), c(v.z)};
}

namespace {
// GL returns four floats; only the first three, the colour or direction, are kept.
Vec readVec(GLenum light, GLenum what) {
  float v[4] = {};
  glGetLightfv(light, what, v);
  return {v[0], v[1], v[2]};
}
Vec readMaterial(GLenum what) {
  float v[4] = {};
  glGetMaterialfv(GL_FRONT, what, v);
  return {v[0], v[1], v[2]};
}
double readLightf(GLenum light, GLenum what) {
  float v = 0;
  glGetLightfv(light, what, &v);
  return v;
}
}  // namespace

// True when any of the three colours is non-zero; lights set up by darkLights report false, and
// compareSurface ignores them when looking for grazing points.
bool LightState::shines() const {
  for (const Vec& c : {ambient, diffuse, specular})
    if (c.x != 0 || c.y != 0 || c.z != 0) return true;
  return false;
}

// Returns attenuation times spot factor and writes into L the unit vector from P towards the
// light. A w of zero means a directional light: L is its normalised position and the factor stays
// 1. Otherwise the distance d gives 1/(constant + linear d + quadratic d²); with 1, 0.5, 0 and d =
// 2 that is 0.5.
double LightState::reach(const Vec& P, Vec& L) const {
  // OpenGL 2.1, section 2.14.1.
  double factor = 1;
  if (position[3] == 0) {
    L = normalize({position[0], position[1], position[2]});
  } else {
    Vec toLight = Vec(position[0], position[1], position[2]) * (1 / position[3]) - P;
    double d = length(toLight);
    L = toLight * (1 / d);
    factor = 1 / (constant + linear * d + quadratic * d * d);
  }
  // A cutoff of 180 means no cone. With an 8 degree cutoff, cos is about 0.990: a point 5 degrees
  // off the axis (c about 0.996) gets c^exponent, while one 10 degrees off gets 0.
  if (spotCutoff != 180) {
    double c = dot(-L, normalize(spotDirection));
    double cosCutoff = std::cos(spotCutoff * M_PI / 180);
    factor *= c >= cosCutoff ? std::pow(std::max(c, 0.0), spotExponent) : 0;
  }
  return factor;
}

// Reads lights 0 to 2 and the front material. GL keeps light positions and spot directions in eye
// space, transformed by the modelview matrix current when they were set, which is also the space
// Surface uses.
FixedFunctionState FixedFunctionState::read() {
  FixedFunctionState s;
  for (int i = 0; i < 3; ++i) {
    GLenum light = GL_LIGHT0 + i;
    LightState& l = s.lights[i];
    float position[4];
    glGetLightfv(light, GL_POSITION, position);
    for (int k = 0; k < 4; ++k) l.position[k] = position[k];
    l.ambient = readVec(light, GL_AMBIENT);
    l.diffuse = readVec(light, GL_DIFFUSE);
    l.specular = readVec(light, GL_SPECULAR);
    l.spotDirection = readVec(light, GL_SPOT_DIRECTION);
    l.spotExponent = readLightf(light, GL_SPOT_EXPONENT);
    l.spotCutoff = readLightf(light, GL_SPOT_CUTOFF);
    l.constant = readLightf(light, GL_CONSTANT_ATTENUATION);
    l.linear = readLightf(light, GL_LINEAR_ATTENUATION);
    l.quadratic = readLightf(light, GL_QUADRATIC_ATTENUATION);
  }
  s.materialAmbient = readMaterial(GL_AMBIENT);
  s.materialDiffuse = readMaterial(GL_DIFFUSE);
  s.materialSpecular = readMaterial(GL_SPECULAR);
  s.materialEmission = readMaterial(GL_EMISSION);
  float shininess = 0;
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  s.shininess = shininess;
  float ambient[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  s.sceneAmbient = {ambient[0], ambient[1], ambient[2]};
  return s;
}

// Sends the scene ambient with alpha 1 through the light model, because the DrawState setters
// cover only the material.
void Material::apply() const {
  setDiffuseColor(diffuse.x, diffuse.y, diffuse.z);
  setAmbientColor(ambient.x, ambient.y, ambient.z);
  setSpecularColor(specular.x, specular.y, specular.z);
  setEmissiveColor(emission.x, emission.y, emission.z);
  setShininess(static_cast<float>(shininess));
  const float scene[4] = {float(sceneAmbient.x), float(sceneAmbient.y), float(sceneAmbient.z), 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, scene);
}

namespace {
// The lights draw in eye space: the tests' view transform is the identity.
void withIdentity(Light& light) {
  glMatrixMode(GL_MODELVIEW);
  // The push and pop leave the caller's modelview untouched; the identity makes the light's
  // coordinates eye-space ones.
  glPushMatrix();
  glLoadIdentity();
  light.draw();
  glPopMatrix();
}

// Finds a control by its label among the model's properties and sets its value. A missing or
// non-range control records a failure; the ASSERT returns only from this helper, not from the
// test.
void setRange(Model& model, const std::string& label, float value) {
  for (Property* p : *model.getProperties()->getChildren())
    if (label == p->getName()) {
      auto* range = dynamic_cast<RangeProperty*>(p);
      ASSERT_NE(range, nullptr) << label;
      range->setValue(value);
      return;
    }
  FAIL() << "no control " << label;
}
}  // namespace

// Drawing the scene's light object once is what writes its parameters into GL's fixed-function
// state.
void directionalLight(unsigned lightEnum, Vec d, Vec diffuse, Vec specular, Vec ambient) {
  DirectionalLight light("Directional Light", lightEnum, d.x, d.y, d.z, diffuse.x, diffuse.y,
                         diffuse.z, specular.x, specular.y, specular.z, ambient.x, ambient.y,
                         ambient.z);
  withIdentity(light);
}

void pointLight(unsigned lightEnum, Vec p, Vec diffuse, Vec specular, Vec ambient, float quadratic,
                float linear, float constant) {
  PointLight light("Point Light", lightEnum, p.x, p.y, p.z, diffuse.x, diffuse.y, diffuse.z,
                   specular.x, specular.y, specular.z, ambient.x, ambient.y, ambient.z, quadratic,
                   linear, constant);
  withIdentity(light);
}

// The SpotLight constructor call takes no direction, cutoff or falloff, so these are set through
// its labelled controls before it is drawn.
void spotLight(unsigned lightEnum, Vec p, Vec direction, float cutoff, float falloff, Vec diffuse,
               Vec specular, Vec ambient, float quadratic, float linear, float constant) {
  SpotLight light("Spot Light", lightEnum, p.x, p.y, p.z, diffuse.x, diffuse.y, diffuse.z,
                  specular.x, specular.y, specular.z, ambient.x, ambient.y, ambient.z, quadratic,
                  linear, constant);
  setRange(light, "Spotlight X", direction.x);
  setRange(light, "Spotlight Y", direction.y);
  setRange(light, "Spotlight Z", direction.z);
  setRange(light, "Cutoff", cutoff);
  setRange(light, "Angular Falloff", falloff);
  withIdentity(light);
}

void darkLights() {
  // A cutoff of 180 makes each an ordinary light again, whatever a previous
  // test left.
  for (unsigned i = 0; i < 3; ++i) {
    // All colours are zero, so shines() is false for these lights.
    directionalLight(GL_LIGHT0 + i, {0, 0, 1}, {}, {}, {});
    glLightf(GL_LIGHT0 + i, GL_SPOT_CUTOFF, 180);
  }
}

void threeLights() {
  // Starting from dark lights clears any spot cutoff or colours left by earlier tests before the
  // three real lights are set.
  darkLights();
  directionalLight(GL_LIGHT0, {1, 1.5, 2}, {0.45, 0.5, 0.55}, {0.5, 0.5, 0.5}, {0.05, 0.05, 0.05});
  // Control values 1, 0.6, 0.4: coefficients 1, 0.6^5 and 0.4^5.
  pointLight(GL_LIGHT1, {-3, 1, 1}, {0.5, 0.3, 0.2}, {0.6, 0.4, 0.3}, {0.05, 0.02, 0.02}, 0.4, 0.6,
             1);
  // Aimed at the sphere's centre with a cone narrower than the sphere, so the
  // cone's edge crosses it.
  spotLight(GL_LIGHT2, {0.5, -3, 0}, {-0.5, 3, -5}, 8, 3, {0.2, 0.3, 0.5}, {0.3, 0.3, 0.6},
            {0.02, 0.02, 0.05}, 0, 0, 1);
}

// Sums, for each light, reach times (ambient plus max(N·L, 0) times diffuse), starting from the
// scene colour. Specular uses the half vector of L and V raised to the shininess, and only where
// N·L > 0. For example, N·L 0.5 with material and light diffuse 1 and 0.5 and reach 1 adds 0.25.
// The total is not clamped; the split parts go to the optional outputs.
Vec blinnPhong(const FixedFunctionState& s, const Surface& x, Vec* diffuseOut, Vec* specularOut) {
  Vec diffuse = s.sceneColor(), specular;
  for (const LightState& l : s.lights) {
    Vec L;
    double reach = l.reach(x.P, L);
    double NL = dot(x.N, L);
    diffuse += reach * (s.materialAmbient * l.ambient +
                        std::max(NL, 0.0) * (s.materialDiffuse * l.diffuse));
    if (NL > 0) {
      double NH = std::max(dot(x.N, normalize(L + x.V)), 0.0);
      specular += reach * std::pow(NH, s.shininess) * (s.materialSpecular * l.specular);
    }
  }
  if (diffuseOut) *diffuseOut = diffuse;
  if (specularOut) *specularOut = specular;
  return diffuse + specular;
}

// Suite-wide state, created in SetUpTestSuite and shared by every test of the suite.
GlTestWindow* GlslTest::window = nullptr;
std::string GlslTest::folder, GlslTest::previousFolder;

void GlslTest::SetUpTestSuite() {
  window = new GlTestWindow(kSize, kSize);
  // glewInit runs after the window exists, since GLEW needs a context.
  ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  char pattern[] = "/tmp/glsl-programs-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder = pattern;
  // Program sources plus the scene's default shader and texture are copied into one folder; the
  // chdir below lets relative file names resolve there.
  for (const auto& entry : fs::directory_iterator(VEXEL_GLSL_DIR))
    fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename());
  for (const char* name : {"shader.vert", "shader.frag", "checkers.png"})
    fs::copy_file(fs::path(VEXEL_RUN_DIR) / name, fs::path(folder) / name);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The previous directory is saved so TearDownTestSuite can return to it before removing the
  // folder.
  previousFolder = cwd;
  ASSERT_EQ(chdir(folder.c_str()), 0);
}

void GlslTest::TearDownTestSuite() {
  EXPECT_EQ(chdir(previousFolder.c_str()), 0);
  fs::remove_all(folder);
  delete window;
  window = nullptr;
}

void GlslTest::SetUp() {
  window->make_current();
  // Dithering is off so that a given colour always gives the same bytes to compare.
  glDisable(GL_DITHER);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glClearColor(0.25f, 0.25f, 0.25f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

void GlslTest::TearDown() {
  // The program is unbound before the ShaderProgram objects are destroyed. Any alert left
  // unconsumed, or any pending GL error, fails the test.
  glUseProgram(0);
  programs.clear();
  EXPECT_TRUE(dialogs.alerts.empty()) << dialogs.alerts.front();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

ShaderProgram& GlslTest::load(const std::string& name) {
  fileNames.push_back(name + ".vert");
  const char* vert = fileNames.back().c_str();
  fileNames.push_back(name + ".frag");
  const char* frag = fileNames.back().c_str();
  programs.push_back(std::make_unique<ShaderProgram>(vert, frag));
  ShaderProgram& program = *programs.back();
  // A load failure signalled by a thrown bool becomes a test failure carrying the latest alert.
  // The alerts are then cleared so TearDown does not report the same one again, and the program is
  // still made current.
  try {
    program.load();
  } catch (bool) {
    ADD_FAILURE() << name << ": " << (dialogs.alerts.empty() ? "" : dialogs.alerts.back());
    dialogs.alerts.clear();
  }
  program.use();
  return program;
}

// glUniform applies to the current program, so p must be in use, as load leaves it. A missing name
// gives location -1, which fails the expectation, and GL ignores the upload.
void GlslTest::setFloat(const ShaderProgram& p, const char* name, float v) {
  GLint location = glGetUniformLocation(p.programName(), name);
  EXPECT_GE(location, 0) << name;
  glUniform1f(location, v);
}

void GlslTest::setInt(const ShaderProgram& p, const char* name, int v) {
  GLint location = glGetUniformLocation(p.programName(), name);
  EXPECT_GE(location, 0) << name;
  glUniform1i(location, v);
}

namespace {
// Half the orthographic view width, a little over the unit sphere's radius so its whole rim fits.
constexpr double kHalfView = 1.1;
// Centre of pixel i in view units; with kSize 100, pixel 0 maps to -1.1 + 2.2 × 0.5 / 100 =
// -1.089.
double viewCoordinate(int i) { return -kHalfView + 2 * kHalfView * (i + 0.5) / GlslTest::kSize; }
}  // namespace

void GlslTest::sphereView() {
  glViewport(0, 0, kSize, kSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Near 1 and far 10 enclose the sphere centred at z -5 and the plane at z -3.
  glOrtho(-kHalfView, kHalfView, -kHalfView, kHalfView, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void GlslTest::drawSphere() {
  // 512 slices by 256 stacks: facets far smaller than a pixel's worth of
  // normal change, so interpolated normals match the true sphere's.
  static GLuint list = 0;
  // The display list is compiled once and reused, and it is rebuilt if its name is no longer a
  // list in the current context.
  if (list == 0 || !glIsList(list)) {
    list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    const int slices = 512, stacks = 256;
    for (int i = 0; i < stacks; ++i) {
      glBegin(GL_QUAD_STRIP);
      for (int j = 0; j <= slices; ++j) {
        double lon = 2 * M_PI * j / slices;
        // k runs from 1 down to 0, emitting the upper then the lower latitude at each longitude,
        // which is the vertex order a quad strip needs.
        for (int k = 1; k >= 0; --k) {
          double lat = M_PI * (i + k) / stacks - M_PI / 2;
          double x = std::cos(lat) * std::cos(lon), y = std::cos(lat) * std::sin(lon);
          double z = std::sin(lat);
          glNormal3d(x, y, z);
          glTexCoord2d(double(j) / slices, double(i + k) / stacks);
          glVertex3d(x, y, z);
        }
      }
      glEnd();
    }
    glEndList();
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslated(0, 0, -5);
  glRotated(-90, 1, 0, 0);  // poles on the screen's y axis, as the scene draws its sphere
  glCallList(list);
  glPopMatrix();
}

void GlslTest::drawPlane(double z0) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The translation cancels z0, so the plane always lies at eye z -3 and z0 changes only the
  // object coordinates the program sees.
  glTranslated(0, 0, -3 - z0);
  glBegin(GL_QUADS);
  const double c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& corner : c) {
    glNormal3d(0, 0, 1);
    glTexCoord2d((corner[0] + 1) / 2, (corner[1] + 1) / 2);
    glVertex3d(corner[0] * kHalfView, corner[1] * kHalfView, z0);
  }
  glEnd();
  glPopMatrix();
}

// Inverts the orthographic projection for pixel (i, j). With x 0.6 and y 0, z is 0.8, giving N
// (0.6, 0, 0.8) and P (0.6, 0, -4.2). Outside the disc covered is false and z is clamped to 0.
Surface GlslTest::sphereSurface(int i, int j, bool& covered) {
  Surface s;
  double x = viewCoordinate(i), y = viewCoordinate(j);
  double r2 = x * x + y * y;
  covered = r2 < 1;
  double z = std::sqrt(std::max(0.0, 1 - r2));
  s.N = {x, y, z};
  s.P = {x, y, z - 5};
  s.V = normalize(-s.P);
  // Brushed around the sphere's pole axis, which is the eye's y axis here.
  Vec t = cross({0, 1, 0}, s.N);
  // At the poles N is parallel to the axis and the cross product vanishes, so a fixed tangent is
  // used there.
  s.T = length(t) > 1e-9 ? normalize(t) : Vec(1, 0, 0);
  // The -90 degree turn about x maps object (a, b, c) to eye (a, c, -b); this is its inverse.
  s.object = {x, -z, y};  // undoing the -90 degree turn about x
  return s;
}

Surface GlslTest::planeSurface(int i, int j, double z0) {
  Surface s;
  double x = viewCoordinate(i), y = viewCoordinate(j);
  s.N = {0, 0, 1};
  s.P = {x, y, -3};
  s.V = normalize(-s.P);
  s.T = {1, 0, 0};
  s.object = {x, y, z0};
  return s;
}

bool Fragments::covered(int i, int j) const {
  // The capture clears alpha to 0 and writes 1 wherever something is drawn; rows count from the
  // bottom, as glReadPixels returns them.
  return position[(size_t(j) * GlslTest::kSize + i) * 4 + 3] > 0.5f;
}

Vec Fragments::positionAt(int i, int j) const {
  const float* p = &position[(size_t(j) * GlslTest::kSize + i) * 4];
  return {p[0], p[1], p[2]};
}

Vec Fragments::normalAt(int i, int j) const {
  const float* n = &normal[(size_t(j) * GlslTest::kSize + i) * 4];
  return {n[0], n[1], n[2]};
}

namespace {
// Compiles a GLSL 110 program that outputs either the interpolated eye-space position or the
// eye-space normal, chosen by the normals uniform. The normal is not renormalised. Only the link
// status is checked.
GLuint compileCapture() {
  const char* vertex =
      "#version 110\n"
      "varying vec3 eyePosition;\n"
      "varying vec3 eyeNormal;\n"
      "void main() {\n"
      "  eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);\n"
      "  eyeNormal = gl_NormalMatrix * gl_Normal;\n"
      "  gl_Position = ftransform();\n"
      "}\n";
  const char* fragment =
      "#version 110\n"
      "uniform int normals;\n"
      "varying vec3 eyePosition;\n"
      "varying vec3 eyeNormal;\n"
      "void main() { gl_FragColor = vec4(normals == 1 ? eyeNormal : eyePosition, 1.0); }\n";
  GLuint program = glCreateProgram();
  for (auto [type, source] :
       {std::pair{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_TRUE(linked);
  return program;
}
}  // namespace

// Draws the scene twice into a float framebuffer with its own depth buffer, first for positions
// and then for normals. Float storage keeps values outside 0..1, such as negative eye z. draw must
// produce the same geometry both times and must not switch programs.
Fragments GlslTest::captureFragments(const std::function<void()>& draw) {
  GLint previousProgram = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
  GLuint program = compileCapture();
  GLuint framebuffer, colour, depth;
  glGenFramebuffers(1, &framebuffer);
  glGenTextures(1, &colour);
  glGenRenderbuffers(1, &depth);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kSize, kSize, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  glUseProgram(program);

  Fragments f;
  for (std::vector<float>* target : {&f.position, &f.normal}) {
    glUniform1i(glGetUniformLocation(program, "normals"), target == &f.normal ? 1 : 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    target->resize(size_t(kSize) * kSize * 4);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, target->data());
  }

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &depth);
  glDeleteTextures(1, &colour);
  // Restores the caller's program, the back read buffer, and SetUp's clear colour.
  glUseProgram(previousProgram);
  glDeleteProgram(program);
  glClearColor(0.25f, 0.25f, 0.25f, 1);
  return f;
}

std::vector<unsigned char> GlslTest::readPixels(int w, int h) {
  glFinish();
  std::vector<unsigned char> rgb(size_t(w) * h * 3);
  // An alignment of 1 keeps rows unpadded: a width of 3 gives 9 bytes a row rather than 12.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

Vec GlslTest::pixel(const std::vector<unsigned char>& rgb, int i, int j, int w) {
  const unsigned char* p = &rgb[(size_t(j) * w + i) * 3];
  return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
}

Comparison GlslTest::compareSphere(const std::vector<unsigned char>& rgb,
                                   const std::function<Expected(const Surface&)>& expected) {
  // A minimum N·V of 0.2 skips points that face more than about 78 degrees away from the viewer.
  return compareSphere(rgb, 0.2, expected);
}

Comparison GlslTest::compareSphere(const std::vector<unsigned char>& rgb, double minNV,
                                   const std::function<Expected(const Surface&)>& expected) {
  return compareSurface(
      rgb,
      [](int i, int j, Surface& s) {
        // The rim test keeps pixels at least 3/kSize view units inside the silhouette, about 1.4
        // pixel widths, since one pixel spans 2.2/kSize.
        bool covered;
        s = sphereSurface(i, j, covered);
        // The rim: pixels whose footprint may reach past the silhouette.
        return covered && length(Vec(s.P.x, s.P.y, 0)) < 1 - 3.0 / kSize;
      },
      expected, minNV);
}

Comparison GlslTest::compareSurface(const std::vector<unsigned char>& rgb,
                                    const std::function<bool(int, int, Surface&)>& geometry,
                                    const std::function<Expected(const Surface&)>& expected,
                                    double minNV) {
  // GL state is read once for all pixels, so it must still be what the drawing used.
  FixedFunctionState state = FixedFunctionState::read();
  Comparison result;
  int reported = 0;
  for (int j = 0; j < kSize; ++j)
    for (int i = 0; i < kSize; ++i) {
      Surface s;
      if (!geometry(i, j, s)) continue;
      ++result.covered;
      if (dot(s.N, s.V) < minNV) continue;
      bool grazing = false;
      for (const LightState& l : state.lights) {
        Vec L;
        l.reach(s.P, L);
        if (!l.shines()) continue;
        // Where a light meets the surface almost edge-on, interpolated normals can tip N·L across
        // zero, so such pixels are skipped.
        if (std::abs(dot(s.N, L)) < 0.05) grazing = true;
        // The spot cone's edge is a step: an interpolated normal or position
        // may put a pixel on either side of it.
        double c = dot(-L, normalize(l.spotDirection));
        if (l.spotCutoff != 180 && std::abs(c - std::cos(l.spotCutoff * M_PI / 180)) < 0.004)
          grazing = true;
      }
      if (grazing) continue;
      Expected e = expected(s);
      if (e.skip) continue;
      double want[3] = {e.colour.x, e.colour.y, e.colour.z};
      // A wanted channel that would round to 255 may be clipped in the framebuffer, so such pixels
      // are skipped; this check runs before negative values are raised to 0.
      if (*std::max_element(want, want + 3) > 254.5 / 255) continue;
      for (double& w : want) w = std::max(0.0, w);
      ++result.checked;
      Vec got = pixel(rgb, i, j);
      const double have[3] = {got.x, got.y, got.z};
      for (int c = 0; c < 3; ++c) {
        // Both sides are rounded to bytes before comparing: 0.5 gives 128 and 0.49 gives 125, an
        // error of 3, which fails. worst covers every pixel, but only the first five failures are
        // reported.
        int error = int(std::abs(std::lround(have[c] * 255) - std::lround(want[c] * 255)));
        result.worst = std::max(result.worst, error);
        if (error > 2 && reported++ < 5)
          ADD_FAILURE() << "pixel (" << i << ", " << j << ") channel " << c << ": got "
                        << have[c] * 255 << ", expected " << want[c] * 255;
      }
    }
  return result;
}
