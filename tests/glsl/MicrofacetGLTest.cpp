// The physically based programs (Ward, Ashikhmin-Shirley, Cook-Torrance) and
// the diffraction program, compared pixel by pixel with CPU evaluations
// written from the published models.
#include <cmath>
#include <cstdio>

#include "GlslHarness.h"
// After GLEW, which the harness includes.
#include <FL/glut.H>

namespace {

// A light whose diffuse and specular colours are its intensity I: every model
// returns pi * BRDF * I * N.L, the pi making a Lambertian surface of albedo
// Rd show Rd * I * N.L as under the fixed pipeline.
struct Lit {
  Vec L;
  double reach, NL, NV;
};

using Reference = std::function<Expected(const Surface&)>;

class MicrofacetGLTest : public GlslTest {
 protected:
  void SetUp() override {
    GlslTest::SetUp();
    material.specular = {0.35, 0.3, 0.25};
    material.apply();
    // A directional and a point light from the viewer's side, so highlights
    // sit on the visible half of the sphere.
    darkLights();
    directionalLight(GL_LIGHT0, {1, 1.2, 2.5}, {0.5, 0.5, 0.45}, {0.6, 0.55, 0.5},
                     {0.05, 0.05, 0.05});
    pointLight(GL_LIGHT1, {-2.5, -1, 1}, {0.3, 0.25, 0.35}, {0.4, 0.3, 0.45}, {0.03, 0.02, 0.03},
               0.3, 0.5, 1);
    state = FixedFunctionState::read();
  }

  // Sums `radiance(light, lit)` over the shining lights plus the fixed
  // pipeline's ambient terms.
  Vec shade(const Surface& x, const std::function<Vec(const LightState&, const Lit&)>& radiance) {
    Vec colour = state.sceneColor();
    for (const LightState& l : state.lights) {
      Lit lit;
      lit.reach = l.reach(x.P, lit.L);
      lit.NL = dot(x.N, lit.L);
      lit.NV = dot(x.N, x.V);
      Vec c = state.materialAmbient * l.ambient;
      if (lit.NL > 0 && lit.NV > 0) c += radiance(l, lit);
      colour += lit.reach * c;
    }
    return colour;
  }

  void expectSphere(const char* what, const std::function<Expected(const Surface&)>& expected) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sphereView();
    drawSphere();
    Comparison c = compareSphere(readPixels(), expected);
    std::printf("%s: worst error %d/255 over %d of %d pixels\n", what, c.worst, c.checked,
                c.covered);
    EXPECT_GT(c.checked, c.covered / 3) << what;
  }

  // Ward 1992, eq. 5a.
  Reference ward(double ax, double ay) {
    return [=](const Surface& x) {
      Vec B = cross(x.N, x.T);
      return Expected{shade(x, [&](const LightState& l, const Lit& lit) {
        Vec H = normalize(lit.L + x.V);
        double tan2 = (1 - std::pow(dot(H, x.N), 2)) / std::pow(dot(H, x.N), 2);
        double hx = dot(H, x.T), hy = dot(H, B), across = hx * hx + hy * hy;
        double cos2 = across > 0 ? hx * hx / across : 1, sin2 = across > 0 ? hy * hy / across : 0;
        double lobe = std::exp(-tan2 * (cos2 / (ax * ax) + sin2 / (ay * ay))) /
                      (4 * M_PI * ax * ay * std::sqrt(lit.NL * lit.NV));
        Vec rho = state.materialDiffuse * l.diffuse * (1 / M_PI) +
                  lobe * (state.materialSpecular * l.specular);
        return M_PI * lit.NL * rho;
      })};
    };
  }

  // Ashikhmin and Shirley 2000, eqs. 4 and 5, with phi the azimuth of H.
  Reference ashikhmin(double ax, double ay, double scale) {
    return [=](const Surface& x) {
      double nu = 2 / (ax * ax), nv = 2 / (ay * ay);
      Vec B = cross(x.N, x.T);
      Vec Rd = state.materialDiffuse, Rs = state.materialSpecular;
      return Expected{shade(x, [&](const LightState& l, const Lit& lit) {
        Vec H = normalize(lit.L + x.V);
        double NH = dot(x.N, H), HL = dot(H, lit.L);
        double phi = std::atan2(dot(H, B), dot(H, x.T));
        double exponent = nu * std::pow(std::cos(phi), 2) + nv * std::pow(std::sin(phi), 2);
        auto schlick = [&](double rs) { return rs + (1 - rs) * std::pow(1 - HL, 5); };
        Vec fresnel(schlick(Rs.x), schlick(Rs.y), schlick(Rs.z));
        double specular = std::sqrt((nu + 1) * (nv + 1)) / (8 * M_PI) * std::pow(NH, exponent) /
                          (HL * std::max(lit.NL, lit.NV));
        double diffuse = 28 / (23 * M_PI) * (1 - std::pow(1 - lit.NL / 2, 5)) *
                         (1 - std::pow(1 - lit.NV / 2, 5));
        Vec rhoD = diffuse * Rd * (Vec(1, 1, 1) - Rs);
        Vec rhoS = specular * fresnel;
        return scale * M_PI * lit.NL * (l.diffuse * rhoD + l.specular * rhoS);
      })};
    };
  }

  // Grooves 1600 nm apart running along T, around the axis: the direction
  // across them is B, and order n reflects the wavelength d |u| / n.
  Reference diffraction(double roughness, Vec tint) {
    return [=](const Surface& x) {
      Vec B = cross(x.N, x.T);
      return Expected{shade(x, [&](const LightState& l, const Lit& lit) {
        Vec sum = lit.L + x.V;
        double u = std::abs(dot(B, sum)), w = dot(x.N, sum);
        Vec spectrum;
        for (int n = 1; n <= 7; ++n) {
          double y = (1600 * u / n - 400) / 300;
          auto bump = [](double t) { return std::max(0.0, 1 - t * t); };
          spectrum += Vec(bump(4 * (y - 0.75)), bump(4 * (y - 0.5)), bump(4 * (y - 0.25)));
        }
        double highlight = std::exp(-std::pow(u / (roughness * w), 2));
        return lit.NL * (state.materialDiffuse * l.diffuse +
                         l.specular * (tint * spectrum + state.materialSpecular * highlight));
      })};
    };
  }

  Material material;
  FixedFunctionState state;
};

TEST_F(MicrofacetGLTest, WardMatchesTheAnisotropicGaussianOf1992) {
  ShaderProgram& program = load("sample_ward");
  for (auto [ax, ay] : {std::pair{2.0f, 0.1f}, {0.3f, 0.3f}, {0.15f, 0.6f}}) {
    setFloat(program, "anisoX", ax);
    setFloat(program, "anisoY", ay);
    expectSphere("sample_ward", ward(ax, ay));
  }
}

TEST_F(MicrofacetGLTest, AshikhminShirleyMatchesTheAnisotropicPhongBrdf) {
  ShaderProgram& program = load("sample_ashikhmin");
  for (auto [ax, ay, scale] :
       {std::tuple{2.0f, 0.1f, 1.0f}, {0.4f, 0.4f, 1.5f}, {0.2f, 1.0f, 2.5f}}) {
    setFloat(program, "anisoX", ax);
    setFloat(program, "anisoY", ay);
    setFloat(program, "lightScaleFactor", scale);
    expectSphere("sample_ashikhmin", ashikhmin(ax, ay, scale));
  }
}

// The unpolarised Fresnel reflectance of a dielectric of relative index n.
double exactFresnel(double c, double n) {
  double g = std::sqrt(n * n + c * c - 1);
  return 0.5 * std::pow((g - c) / (g + c), 2) *
         (1 + std::pow((c * (g + c) - 1) / (c * (g - c) + 1), 2));
}

TEST_F(MicrofacetGLTest, CookTorranceWithBeckmannGeometryAndEitherFresnel) {
  ShaderProgram& program = load("sample_cook_torrance");
  struct Case {
    float m;
    int useSchlick;
    float n1, n2;
  };
  for (Case k : {Case{0.3f, 0, 0, 0}, Case{0.15f, 0, 0, 0}, Case{0.3f, 1, 1.0f, 1.5f},
                 Case{0.6f, 1, 1.0f, 4.0f}}) {
    setFloat(program, "beckmann_m", k.m);
    setInt(program, "useSchlick", k.useSchlick);
    if (k.useSchlick) {
      setFloat(program, "indexOfRefraction1", k.n1);
      setFloat(program, "indexOfRefraction2", k.n2);
    }
    expectSphere("sample_cook_torrance", [&](const Surface& x) {
      return Expected{shade(x, [&](const LightState& l, const Lit& lit) {
        Vec H = normalize(lit.L + x.V);
        double NH = dot(x.N, H), VH = dot(x.V, H);
        double alpha = std::acos(std::min(1.0, NH));
        double m2 = double(k.m) * k.m;
        double D = std::exp(-std::pow(std::tan(alpha), 2) / m2) / (M_PI * m2 * std::pow(NH, 4));
        double G = std::min({1.0, 2 * NH * lit.NV / VH, 2 * NH * lit.NL / VH});
        Vec Rs = state.materialSpecular, F;
        if (k.useSchlick) {
          double f0 = std::pow((k.n1 - k.n2) / (k.n1 + k.n2), 2);
          F = (f0 + (1 - f0) * std::pow(1 - VH, 5)) * Rs;
        } else {
          auto index = [](double f0) { return (1 + std::sqrt(f0)) / (1 - std::sqrt(f0)); };
          F = {exactFresnel(VH, index(Rs.x)), exactFresnel(VH, index(Rs.y)),
               exactFresnel(VH, index(Rs.z))};
        }
        Vec rhoS = F * (D * G / (4 * lit.NL * lit.NV));
        return lit.NL * (state.materialDiffuse * l.diffuse + M_PI * rhoS * l.specular);
      })};
    });
  }
}

TEST_F(MicrofacetGLTest, DiffractionShowsTheGratingOrdersInTheirWavelengthColours) {
  ShaderProgram& program = load("sample_diffraction");
  for (auto [roughness, tint] : {std::pair{2.0f, Vec(1, 1, 1)}, {0.3f, Vec(0.9, 0.5, 0.2)}}) {
    setFloat(program, "anisoX", roughness);
    setFloat(program, "diffRed", tint.x);
    setFloat(program, "diffGreen", tint.y);
    setFloat(program, "diffBlue", tint.z);
    expectSphere("sample_diffraction", diffraction(roughness, tint));
  }
}

// The brushing axis pointing at the camera, on the shapes the scene really
// draws: the toolkit's sphere and torus at the tessellations of the Poor,
// Low, Medium and High quality levels. Around the pole the tangent turns all
// the way round within a few facets; the reference takes it from the normal
// each pixel really has, so a tangent interpolated from the corners shows.
TEST_F(MicrofacetGLTest, AnisotropicProgramsHoldWithThePoleFacingTheCamera) {
  struct Case {
    const char* name;
    std::function<void(ShaderProgram&)> uniforms;
    Reference reference;
  };
  const Case cases[] = {
      {"sample_ward",
       [this](ShaderProgram& p) {
         setFloat(p, "anisoX", 2);
         setFloat(p, "anisoY", 0.1f);
       },
       ward(2, 0.1f)},
      {"sample_ashikhmin",
       [this](ShaderProgram& p) {
         setFloat(p, "anisoX", 2);
         setFloat(p, "anisoY", 0.1f);
         setFloat(p, "lightScaleFactor", 1);
       },
       ashikhmin(2, 0.1f, 1)},
      {"sample_diffraction",
       [this](ShaderProgram& p) {
         setFloat(p, "anisoX", 0.3f);
         setFloat(p, "diffRed", 1);
         setFloat(p, "diffGreen", 1);
         setFloat(p, "diffBlue", 1);
       },
       diffraction(0.3f, Vec(1, 1, 1))},
  };
  const std::pair<const char*, int> levels[] = {
      {"Poor", 8}, {"Low", 12}, {"Medium", 20}, {"High", 64}};
  for (const Case& c : cases) {
    ShaderProgram& program = load(c.name);
    c.uniforms(program);
    for (bool torus : {false, true})
      for (auto [level, n] : levels) {
        SCOPED_TRACE(std::string(c.name) + (torus ? " torus " : " sphere ") + level);
        auto draw = [torus, n = n] {
          glMatrixMode(GL_MODELVIEW);
          glPushMatrix();
          glTranslated(0, 0, -5);
          if (torus) {
            glScaled(0.7, 0.7, 0.7);  // its outer edge at 1.05, inside the view
            glutSolidTorus(0.5, 1.0, n, n);
          } else {
            glutSolidSphere(1.0, n, n);
          }
          glPopMatrix();
        };
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        sphereView();
        draw();
        std::vector<unsigned char> rgb = readPixels();
        Fragments fragments = captureFragments(draw);
        const Vec axis(0, 0, 1);
        Comparison result = compareSurface(
            rgb,
            [&](int i, int j, Surface& x) {
              if (!fragments.covered(i, j)) return false;
              x.P = fragments.positionAt(i, j);
              x.N = normalize(fragments.normalAt(i, j));
              x.V = normalize(-x.P);
              // Where the normal lies along the axis the direction around it
              // is not defined: the program's fallback is left unchecked.
              Vec around = cross(axis, x.N);
              if (length(around) < 0.01) return false;
              x.T = normalize(around);
              return true;
            },
            c.reference);
        std::printf(
            "%s, pole facing the camera, %s %s (%d x %d): worst error %d/255 over %d of %d "
            "pixels\n",
            c.name, torus ? "torus" : "sphere", level, n, n, result.worst, result.checked,
            result.covered);
        EXPECT_GT(result.checked, result.covered / 3);
      }
  }
}

}  // namespace
