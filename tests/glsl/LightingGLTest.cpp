// The programs built on the fixed pipeline's lighting terms, compared pixel by
// pixel with a CPU evaluation of the same formulas on a finely tessellated
// sphere.
#include <cmath>
#include <cstdio>

#include "GlslHarness.h"

namespace {

// Each test sets the material and lights first, then loads its program, then reads the
// fixed-function state back, so that the reference shades with the values OpenGL actually holds
// rather than the ones passed to the setters.
class LightingGLTest : public GlslTest {
 protected:
  // Renders the sphere with `program` already bound, then compares.
  void expectSphere(const char* what, const std::function<Expected(const Surface&)>& expected) {
    sphereView();
    drawSphere();
    Comparison c = compareSphere(readPixels(), expected);
    std::printf("%s: worst error %d/255 over %d of %d pixels\n", what, c.worst, c.checked,
                c.covered);
    // Pixels at the rim, at grazing angles, that are saturated or that are skipped are left out.
    // Requiring more than a third of the covered pixels to be checked keeps the test from passing
    // on an almost empty comparison.
    EXPECT_GT(c.checked, c.covered / 3) << what;
  }
};

TEST_F(LightingGLTest, BlinnPhongFollowsAllThreeFixedFunctionLights) {
  Material().apply();
  threeLights();
  load("sample_shader");
  FixedFunctionState s = FixedFunctionState::read();
  expectSphere("sample_shader", [&](const Surface& x) { return Expected{blinnPhong(s, x)}; });
}

TEST_F(LightingGLTest, TextureModulatesTheLitColourAndLeavesHighlightsWhite) {
  Material m;
  m.specular = {0.6, 0.6, 0.6};
  m.apply();
  threeLights();
  // A one-colour texture: every texel is the same, so the lighting terms can
  // be checked exactly.
  const unsigned char rgb[3] = {230, 153, 77};
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A row of this 1 x 1 RGB image is 3 bytes, which is not a multiple of the default 4-byte unpack
  // alignment. Alignment 1 makes OpenGL read exactly these three bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  load("sample_texture");
  FixedFunctionState s = FixedFunctionState::read();
  expectSphere("sample_texture", [&](const Surface& x) {
    Vec diffuse, specular;
    blinnPhong(s, x, &diffuse, &specular);
    // Only the diffuse part is clamped and tinted; the specular part is added untinted, so
    // highlights stay white. For example, a diffuse sum of 1.2 clamps to 1 and gives red 230/255 ≈
    // 0.902 before any specular is added.
    return Expected{clamp01(diffuse) * Vec(230 / 255.0, 153 / 255.0, 77 / 255.0) + specular};
  });
  glDeleteTextures(1, &texture);
}

TEST_F(LightingGLTest, SpotlightShowsTheConeOfLightTwoAlone) {
  Material().apply();
  threeLights();
  load("sample_spotlight");
  FixedFunctionState s = FixedFunctionState::read();
  int inside = 0, outside = 0;
  expectSphere("sample_spotlight", [&](const Surface& x) {
    FixedFunctionState spotOnly = s;
    // LightState{} zeroes every field, so lights 0 and 1 add no colour. Only light 2, the spot,
    // contributes to the expected colour.
    spotOnly.lights[0] = spotOnly.lights[1] = LightState{};
    for (int i : {0, 1}) {
      // The cleared lights still get a definite shape: directional (w = 0) along +z with cutoff
      // 180, so no spot cone applies to them.
      spotOnly.lights[i].position[0] = spotOnly.lights[i].position[1] = 0;
      spotOnly.lights[i].position[2] = 1;
      spotOnly.lights[i].position[3] = 0;
      spotOnly.lights[i].spotCutoff = 180;
    }
    Vec L;
    (s.lights[2].reach(x.P, L) > 0 ? inside : outside)++;
    return Expected{blinnPhong(spotOnly, x)};
  });
  // The cone's edge crosses the sphere: both sides were compared.
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 1000);
}

TEST_F(LightingGLTest, StudentPhongIsScaledByBrightness) {
  Material().apply();
  threeLights();
  ShaderProgram& program = load("shader");
  FixedFunctionState s = FixedFunctionState::read();
  for (float brightness : {1.0f, 0.45f}) {
    // expectSphere in this class does not clear, so each pass clears itself. Otherwise the second
    // pass would start on the first pass's colour and depth.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setFloat(program, "brightness", brightness);
    expectSphere("shader", [&](const Surface& x) {
      // Phong (1975): the mirrored light direction against the eye direction.
      Vec colour = s.sceneColor();
      for (const LightState& l : s.lights) {
        Vec L;
        double reach = l.reach(x.P, L);
        double NL = dot(x.N, L);
        Vec lit =
            s.materialAmbient * l.ambient + std::max(NL, 0.0) * (s.materialDiffuse * l.diffuse);
        if (NL > 0) {
          // R mirrors L about N. Example: N = (0, 0, 1) and L = (0.6, 0, 0.8) give NL = 0.8 and R
          // = (-0.6, 0, 0.8).
          Vec R = 2 * NL * x.N - L;
          lit +=
              std::pow(std::max(dot(R, x.V), 0.0), s.shininess) * (s.materialSpecular * l.specular);
        }
        colour += reach * lit;
      }
      // Brightness scales the whole sum, emission and scene ambient included, not just the
      // per-light terms.
      return Expected{colour * brightness};
    });
  }
}

TEST_F(LightingGLTest, SchlickWeightsTheHighlightByFresnelFromTheTwoIndices) {
  Material m;
  m.specular = {0.9, 0.9, 0.9};
  m.shininess = 12;
  m.apply();
  threeLights();
  ShaderProgram& program = load("sample_schlick");
  FixedFunctionState s = FixedFunctionState::read();
  // Equal indices leave only the grazing sheen; 1 to 1.5 is glass (F0 = 0.04);
  // 1 to 10 reflects two thirds head-on.
  for (auto [n1, n2] : {std::pair{10.0f, 10.0f}, {1.0f, 1.5f}, {1.0f, 10.0f}}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setFloat(program, "indexOfRefraction1", n1);
    setFloat(program, "indexOfRefraction2", n2);
    // Worked values: 10 and 10 give f0 = 0; 1 and 1.5 give (-0.5 / 2.5)^2 = 0.04; 1 and 10 give (9
    // / 11)^2 ≈ 0.669.
    double f0 = std::pow((n1 - n2) / (n1 + n2), 2);
    expectSphere("sample_schlick", [&](const Surface& x) {
      Vec colour = s.sceneColor();
      for (const LightState& l : s.lights) {
        Vec L;
        double reach = l.reach(x.P, L);
        double NL = dot(x.N, L);
        Vec lit =
            s.materialAmbient * l.ambient + std::max(NL, 0.0) * (s.materialDiffuse * l.diffuse);
        if (NL > 0) {
          Vec H = normalize(L + x.V);
          // Schlick's term: with f0 = 0 and V.H = 1 the weight is 0, and it rises towards 1 as V.H
          // falls to 0.
          double fresnel = f0 + (1 - f0) * std::pow(1 - dot(x.V, H), 5);
          lit += fresnel * std::pow(std::max(dot(x.N, H), 0.0), s.shininess) *
                 (s.materialSpecular * l.specular);
        }
        colour += reach * lit;
      }
      return Expected{colour};
    });
  }
}

// Cube-map faces of one colour each, in the order +x, -x, +y, -y, +z, -z.
const unsigned char kFaces[6][3] = {{204, 51, 51},  {51, 204, 204}, {51, 204, 51},
                                    {204, 51, 204}, {51, 51, 204},  {204, 204, 51}};

TEST_F(LightingGLTest, EnvironmentMapShowsTheFaceTheReflectedRayHits) {
  Material().apply();
  threeLights();
  GLuint cube;
  glGenTextures(1, &cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  for (int f = 0; f < 6; ++f)
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 kFaces[f]);
  ShaderProgram& program = load("sample_environment_mapping");
  // The sampler is pointed at texture unit 0, where the cube map was bound above.
  setInt(program, "cubeTex", 0);
  FixedFunctionState s = FixedFunctionState::read();
  for (float interpolation : {1.0f, 0.5f, 0.0f}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setFloat(program, "interpolation", interpolation);
    int faceSeen[6] = {};
    expectSphere("sample_environment_mapping", [&](const Surface& x) {
      // x.V points towards the eye, so 2(N.V)N - V is the view ray reflected off the surface.
      Vec R = 2 * dot(x.N, x.V) * x.N - x.V;
      double a[3] = {std::abs(R.x), std::abs(R.y), std::abs(R.z)};
      int axis = a[0] >= a[1] && a[0] >= a[2] ? 0 : (a[1] >= a[2] ? 1 : 2);
      double r[3] = {R.x, R.y, R.z};
      // The largest component picks the axis and its sign picks the face, matching the order of
      // kFaces. Example: R = (0.2, -0.9, 0.3) gives axis 1, negative, so face 3 (-y).
      int face = 2 * axis + (r[axis] < 0 ? 1 : 0);
      double second = std::max(a[(axis + 1) % 3], a[(axis + 2) % 3]);
      Expected e;
      // Along a cube edge either face may be hit.
      e.skip = a[axis] - second < 0.02;
      if (!e.skip) ++faceSeen[face];
      Vec mirrored(kFaces[face][0] / 255.0, kFaces[face][1] / 255.0, kFaces[face][2] / 255.0);
      // interpolation 1 shows only the face colour, 0 only the clamped lit colour, and 0.5 an even
      // mix of the two.
      e.colour = clamp01(blinnPhong(s, x)) * (1 - interpolation) + mirrored * interpolation;
      return e;
    });
    // Seen head-on, the sphere mirrors every face but the one behind the eye.
    for (int f : {0, 1, 2, 3, 4}) EXPECT_GT(faceSeen[f], 100) << f;
  }
  glDeleteTextures(1, &cube);
}

}  // namespace
