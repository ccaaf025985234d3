#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GlTestWindow.h"
#include "ScriptedDialogs.h"
#include "ShaderProgram.h"

// Double-precision vectors for the CPU side of the comparisons.
struct Vec {
  double x = 0, y = 0, z = 0;
  Vec() = default;
  Vec(double x, double y, double z) : x(x), y(y), z(z) {}
  Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec operator*(const Vec& o) const { return {x * o.x, y * o.y, z * o.z}; }
  Vec operator*(double s) const { return {x * s, y * s, z * s}; }
  Vec operator-() const { return {-x, -y, -z}; }
  Vec& operator+=(const Vec& o) { return *this = *this + o; }
};
inline Vec operator*(double s, const Vec& v) { return v * s; }
double dot(const Vec& a, const Vec& b);
Vec cross(const Vec& a, const Vec& b);
Vec normalize(const Vec& v);
double length(const Vec& v);

// One fixed-function light as OpenGL holds it, read back with glGetLightfv
// (positions and spot directions in eye space).
struct LightState {
  double position[4];
  Vec ambient, diffuse, specular, spotDirection;
  double spotExponent, spotCutoff, constant, linear, quadratic;
  bool shines() const;  // any colour not black
  // The fixed pipeline's attenuation times spot factor at eye point P;
  // L gets the unit vector towards the light.
  double reach(const Vec& P, Vec& L) const;
};

// Lights 0 to 2, the front material and the light-model ambient, read back
// from OpenGL after the test set them through the light classes and the
// drawing state's setters.
struct FixedFunctionState {
  LightState lights[3];
  Vec materialAmbient, materialDiffuse, materialSpecular, materialEmission;
  double shininess;
  Vec sceneAmbient;
  static FixedFunctionState read();
  Vec sceneColor() const { return materialEmission + materialAmbient * sceneAmbient; }
};

// What a pixel covers: eye-space point, unit normal and tangent, unit vector
// towards the eye, object-space point.
struct Surface {
  Vec P, N, T, V, object;
};

// A reference colour, or a pixel to leave out (on a discontinuity of the
// model, where an interpolated normal may fall on either side).
struct Expected {
  Vec colour;
  bool skip = false;
};

// What the rasteriser hands a fragment stage at each pixel of a drawing:
// the interpolated eye-space position and normal (not normalised), read back
// from float targets. A reference fed with them shades the very surface a
// program sees, the facets of a coarse tessellation included.
struct Fragments {
  std::vector<float> position, normal;  // RGBA per pixel, alpha 1 where covered
  bool covered(int i, int j) const;
  Vec positionAt(int i, int j) const;
  Vec normalAt(int i, int j) const;
};

struct Comparison {
  int covered = 0, checked = 0, worst = 0;
};

// Material and scene ambient through the drawing state's setters, as the
// scene sets them.
struct Material {
  Vec ambient{0.2, 0.2, 0.2}, diffuse{0.6, 0.45, 0.3}, specular{0.4, 0.4, 0.4};
  Vec emission{0.02, 0.01, 0.03};
  double shininess = 24;
  Vec sceneAmbient{0.1, 0.1, 0.12};
  void apply() const;
};

// Tests of the shipped GLSL programs against a real context. The suite runs
// in a temporary folder holding copies of the program sources and the run
// folder's files, where ShaderProgram reads them.
class GlslTest : public ::testing::Test {
 public:
  static constexpr int kSize = 256;

 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Builds program `name` ("sample_ward", "shader") from `name`.vert/.frag.
  ShaderProgram& load(const std::string& name);
  void setFloat(const ShaderProgram& p, const char* name, float v);
  void setInt(const ShaderProgram& p, const char* name, int v);

  // The view used by the sphere tests: an orthographic camera looking down
  // -z, the unit sphere at (0, 0, -5) with its poles on the screen's y axis.
  void sphereView();
  void drawSphere();
  // A plane facing the camera at eye z = -3 covering the whole view; object
  // coordinates (x, y, z0) over [-1.1, 1.1]^2.
  void drawPlane(double z0);
  static Surface sphereSurface(int i, int j, bool& covered);
  static Surface planeSurface(int i, int j, double z0);

  // Runs `draw` (which sets its own transforms) with a program that writes
  // the interpolated position and normal instead of a colour.
  Fragments captureFragments(const std::function<void()>& draw);

  std::vector<unsigned char> readPixels(int w = kSize, int h = kSize);
  static Vec pixel(const std::vector<unsigned char>& rgb, int i, int j, int w = kSize);

  // Compares each covered pixel with `expected`, leaving out the rim, grazing
  // angles (N.V < 0.2 or |N.L| < 0.05 for a light that shines) and saturated
  // reference values. Fails the test for any channel off by more than 2/255.
  Comparison compareSphere(const std::vector<unsigned char>& rgb,
                           const std::function<Expected(const Surface&)>& expected);
  // `minNV` 0 keeps the grazing view angles too (where the toon border is).
  Comparison compareSphere(const std::vector<unsigned char>& rgb, double minNV,
                           const std::function<Expected(const Surface&)>& expected);
  Comparison compareSurface(const std::vector<unsigned char>& rgb,
                            const std::function<bool(int, int, Surface&)>& geometry,
                            const std::function<Expected(const Surface&)>& expected,
                            double minNV = 0.2);

  static GlTestWindow* window;
  static std::string folder, previousFolder;
  ScriptedDialogs dialogs;
  std::deque<std::string> fileNames;  // ShaderProgram keeps pointers to them
  std::vector<std::unique_ptr<ShaderProgram>> programs;
};

// Lights through the real light classes, in eye space (the modelview is the
// identity while they draw). Unused lights are black.
void darkLights();
void directionalLight(unsigned lightEnum, Vec towardsLight, Vec diffuse, Vec specular, Vec ambient);
void pointLight(unsigned lightEnum, Vec position, Vec diffuse, Vec specular, Vec ambient,
                float quadratic, float linear, float constant);
// Direction, cutoff and falloff are set through the light's own controls.
void spotLight(unsigned lightEnum, Vec position, Vec direction, float cutoff, float falloff,
               Vec diffuse, Vec specular, Vec ambient, float quadratic, float linear,
               float constant);

// The three lights most tests use: a directional light, a point light and
// the spot light, coloured apart so that each shows in the result.
void threeLights();

// Reference Blinn-Phong of the fixed pipeline's terms with a local viewer.
// `diffuseOut`/`specularOut` receive the parts separately when not null.
Vec blinnPhong(const FixedFunctionState& s, const Surface& x, Vec* diffuseOut = nullptr,
               Vec* specularOut = nullptr);
Vec clamp01(const Vec& v);
