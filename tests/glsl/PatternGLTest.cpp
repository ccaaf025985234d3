// The programs whose result is a pattern rather than a smooth shade: toon
// bands and border, mipmap level tints, cut-out holes and Perlin noise, each
// checked by its defining property.
#include <cmath>
#include <cstdio>
#include <string>

#include "GlslHarness.h"
#include "PerlinReference.h"
#include "Texture2D.h"
#define cimg_display 0
#define cimg_use_png
#include <CImg.h>

namespace {

class PatternGLTest : public GlslTest {};

TEST_F(PatternGLTest, ToonBandsEndAtQuarterStepsAndTheBorderFollowsItsThickness) {
  Material m;
  m.shininess = 30;
  m.apply();
  darkLights();
  directionalLight(GL_LIGHT0, {1, 1.2, 2}, {0.7, 0.7, 0.7}, {0.5, 0.5, 0.5}, {0.1, 0.1, 0.1});
  ShaderProgram& program = load("sample_cartoon");
  FixedFunctionState s = FixedFunctionState::read();
  const LightState& light = s.lights[0];
  for (float thickness : {0.3f, 0.45f, 0.6f}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setFloat(program, "border_thickness", thickness);
    sphereView();
    drawSphere();
    int border = 0, bands[5] = {};
    Comparison c = compareSphere(readPixels(), 0.0, [&](const Surface& x) {
      Expected e;
      double NV = dot(x.N, x.V);
      // Pixels on a band or border edge may fall either way.
      e.skip = std::abs(NV - thickness) < 0.01;
      if (NV < thickness) {
        if (!e.skip) ++border;
        return e;  // black
      }
      Vec L;
      double reach = light.reach(x.P, L);
      double NL = std::min(1.0, std::max(0.0, dot(x.N, L)));
      for (int k = 1; k < 4; ++k)
        if (std::abs(NL - k / 4.0) < 0.01) e.skip = true;
      double band = std::ceil(4 * NL) / 4;
      double lobe = std::pow(std::max(0.0, dot(x.N, normalize(L + x.V))), s.shininess);
      if (std::abs(lobe - 0.5) < 0.05) e.skip = true;
      if (!e.skip) ++bands[int(band * 4)];
      e.colour = s.sceneColor() + reach * (s.materialAmbient * light.ambient +
                                           band * (s.materialDiffuse * light.diffuse));
      if (lobe > 0.5 && dot(x.N, L) > 0) e.colour += reach * (s.materialSpecular * light.specular);
      return e;
    });
    std::printf("sample_cartoon: worst error %d/255 over %d of %d pixels\n", c.worst, c.checked,
                c.covered);
    // The border is there, and so is every band but the unlit one.
    EXPECT_GT(border, 200) << thickness;
    for (int k = 1; k <= 4; ++k) EXPECT_GT(bands[k], 100) << thickness << " band " << k;
  }
}

// The tint the program gives mip level k.
Vec levelTint(int k) {
  const Vec tints[9] = {{1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1},
                        {0, 0, 1}, {0.5, 0, 1}, {1, 0, 1}, {1, 1, 1}};
  return tints[k];
}

class MipmapGLTest : public GlslTest {
 protected:
  void SetUp() override {
    GlslTest::SetUp();
    // Lit by its emission alone, the surface shows (texel + tint) / 2.
    Material m;
    m.ambient = m.diffuse = m.specular = {0, 0, 0};
    m.emission = {1, 1, 1};
    m.apply();
    darkLights();
    load("sample_texture_mipmap");
  }

  // A screen-aligned square of `pixels` pixels carrying the whole texture:
  // each pixel covers 256 / pixels texels.
  std::vector<unsigned char> drawSquare(int pixels) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, pixels, pixels);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
      glNormal3f(0, 0, 1);
      glTexCoord2f(c[0], c[1]);
      glVertex2f(c[0], c[1]);
    }
    glEnd();
    return readPixels(pixels, pixels);
  }
};

TEST_F(MipmapGLTest, TheTintNamesTheLevelTheHardwareSamples) {
  // A 256 x 256 texture whose nine levels are each one colour of their own:
  // the texel tells which level the sampler read, the tint which level the
  // program computed.
  const Vec levelColour[9] = {{0.2, 0.4, 0.6}, {0.6, 0.2, 0.4}, {0.4, 0.6, 0.2},
                              {0.2, 0.2, 0.6}, {0.6, 0.6, 0.2}, {0.2, 0.6, 0.6},
                              {0.6, 0.2, 0.2}, {0.4, 0.4, 0.4}, {0.8, 0.8, 0.8}};
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  for (int level = 0; level < 9; ++level) {
    int size = 256 >> level;
    std::vector<unsigned char> texels(size_t(size) * size * 3);
    const Vec& c = levelColour[level];
    for (size_t t = 0; t < texels.size(); t += 3) {
      texels[t] = static_cast<unsigned char>(std::lround(c.x * 255));
      texels[t + 1] = static_cast<unsigned char>(std::lround(c.y * 255));
      texels[t + 2] = static_cast<unsigned char>(std::lround(c.z * 255));
    }
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGB8, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 texels.data());
  }
  for (int k = 0; k <= 5; ++k) {
    int pixels = 256 >> k;
    std::vector<unsigned char> rgb = drawSquare(pixels);
    Vec want = 0.5 * (levelColour[k] + levelTint(k));
    int worst = 0;
    for (int j = 0; j < pixels; ++j)
      for (int i = 0; i < pixels; ++i) {
        Vec got = GlslTest::pixel(rgb, i, j, pixels);
        for (double d : {got.x - want.x, got.y - want.y, got.z - want.z})
          worst = std::max(worst, int(std::lround(std::abs(d) * 255)));
      }
    EXPECT_LE(worst, 2) << "level " << k;
  }
  glDeleteTextures(1, &texture);
}

// The tint follows the size of the image in use, the shipped 256 x 256
// checkers or a smaller one put in its place: at 1:1 the tint is level 0's
// and the squares are pure black and white, at 1:2^k it is level k's.
TEST_F(MipmapGLTest, TheTintFollowsTheSizeOfTheImage) {
  // A 64 x 64 board of 8 x 8 squares, as a user might make one.
  cimg_library::CImg<unsigned char> small(64, 64, 1, 3, 0);
  cimg_forXY(small, x, y) {
    unsigned char v = (x / 8 + y / 8) % 2 ? 255 : 0;
    for (int c = 0; c < 3; ++c) small(x, y, 0, c) = v;
  }
  small.save_png("small-checkers.png");
  for (const char* file : {"checkers.png", "small-checkers.png"}) {
    SCOPED_TRACE(file);
    Texture2D checkers(file, GL_MODULATE);
    checkers.load();
    int width = 0, height = 0;
    Texture2D::loadImageRGB(file, width, height);
    ASSERT_EQ(width, std::string(file) == "checkers.png" ? 256 : 64);
    checkers.use();
    for (int k = 0; k <= 3; ++k) {
      int pixels = width >> k;
      std::vector<unsigned char> rgb = drawSquare(pixels);
      Vec tint = levelTint(k);
      int wrongTint = 0, black = 0, white = 0;
      for (int j = 0; j < pixels; ++j)
        for (int i = 0; i < pixels; ++i) {
          // The texels are grey, so channel differences are the tint's alone.
          Vec got = GlslTest::pixel(rgb, i, j, pixels);
          if (std::abs((got.x - got.y) - 0.5 * (tint.x - tint.y)) > 2.5 / 255 ||
              std::abs((got.y - got.z) - 0.5 * (tint.y - tint.z)) > 2.5 / 255)
            ++wrongTint;
          double texel = 2 * got.z - tint.z;
          if (texel < 2.0 / 255) ++black;
          if (texel > 253.0 / 255) ++white;
        }
      EXPECT_EQ(wrongTint, 0) << "level " << k;
      if (k == 0) {
        EXPECT_EQ(black + white, pixels * pixels) << "checkers at 1:1";
      }
    }
  }
  glDisable(GL_TEXTURE_2D);
}

TEST_F(PatternGLTest, CutOutDiscardsTheBallLatticeAndLightsTheRest) {
  Material().apply();
  threeLights();
  load("sample_stencil");
  const double z0 = 0.1;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  sphereView();
  drawPlane(z0);
  FixedFunctionState s = FixedFunctionState::read();
  int holes = 0;
  Comparison c = compareSurface(
      readPixels(),
      [&](int i, int j, Surface& x) {
        x = planeSurface(i, j, z0);
        return true;
      },
      [&](const Surface& x) {
        Expected e;
        Vec o = x.object * 3;
        Vec cell(o.x - std::floor(o.x) - 0.5, o.y - std::floor(o.y) - 0.5,
                 o.z - std::floor(o.z) - 0.5);
        double r = length(cell);
        e.skip = std::abs(r - 0.35) < 0.03;
        if (r < 0.35) {
          if (!e.skip) ++holes;
          e.colour = {0.25, 0.25, 0.25};  // the clear colour shows through
        } else {
          e.colour = blinnPhong(s, x);
        }
        return e;
      });
  std::printf("sample_stencil: worst error %d/255 over %d of %d pixels\n", c.worst, c.checked,
              c.covered);
  EXPECT_GT(holes, 2000);
  EXPECT_GT(c.checked, c.covered / 2);
}

TEST(PerlinReferenceTest, ReproducesThePublishedValue) {
  EXPECT_DOUBLE_EQ(improvedNoise(3.14, 42, 7), 0.13691995878400012);
}

Vec mix(const Vec& a, const Vec& b, double t) { return a * (1 - t) + b * t; }

Vec clouds(const Vec& p, double time) {
  Vec q = 2 * p + time * Vec(0.15, 0, 0.05);
  double sum = 0, scale = 1;
  for (int k = 0; k < 5; ++k, scale *= 2)
    sum += improvedNoise(q.x * scale, q.y * scale, q.z * scale) / scale;
  return mix({0.25, 0.45, 0.9}, {1, 1, 1}, std::min(1.0, std::max(0.0, 0.5 + 0.5 * sum)));
}

Vec marble(const Vec& p, double time) {
  Vec q = 1.5 * p + Vec(0, 0.3 * time, 0);
  double sum = 0, scale = 1;
  for (int k = 0; k < 4; ++k, scale *= 2)
    sum += std::abs(improvedNoise(q.x * scale, q.y * scale, q.z * scale)) / scale;
  double veins = 0.5 + 0.5 * std::sin(4 * (p.x + p.y) + 6 * sum - 2 * time);
  return mix({0.2, 0.1, 0.35}, {0.95, 0.92, 0.85}, veins);
}

TEST_F(PatternGLTest, PerlinCloudsAndMarbleFollowTheReferenceNoise) {
  // Under a white ambient light alone each pixel shows the pattern itself.
  Material m;
  m.emission = {0, 0, 0};
  m.sceneAmbient = {1, 1, 1};
  m.apply();
  darkLights();
  ShaderProgram& program = load("sample_perlin");
  const double z0 = 0.37;
  struct Case {
    int mode;
    float time;
  };
  for (Case k : {Case{0, 0}, Case{0, 7.5f}, Case{1, 0}, Case{1, 3.25f}}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setInt(program, "mode", k.mode);
    setFloat(program, "programTime", k.time);
    sphereView();
    drawPlane(z0);
    Comparison c = compareSurface(
        readPixels(),
        [&](int i, int j, Surface& x) {
          x = planeSurface(i, j, z0);
          return true;
        },
        [&](const Surface& x) {
          return Expected{k.mode == 0 ? clouds(x.object, k.time) : marble(x.object, k.time)};
        });
    std::printf("sample_perlin mode %d: worst error %d/255 over %d of %d pixels\n", k.mode, c.worst,
                c.checked, c.covered);
    EXPECT_EQ(c.checked, c.covered);
  }
}

}  // namespace
