// The surface of revolution in a real context: what it writes into a ray
// file, what it leaves on the screen, and how many triangles OpenGL gets.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "DrawState.h"
#include "GlTestWindow.h"
#include "RayFile.h"
#include "Revolution.h"
#include "TempFolder.h"

namespace {

constexpr int kSize = 128;
constexpr int kDivisions[] = {128, 32, 16, 8};  // High … Poor

GlTestWindow& sharedWindow() {
  static GlTestWindow* window = new GlTestWindow(kSize, kSize);
  return *window;
}

// The numbers of one list of a polymesh record, in order.
std::vector<double> listNumbers(const std::string& file, const std::string& name) {
  size_t start = file.find("\n" + name + "=( ");
  EXPECT_NE(start, std::string::npos) << name;
  if (start == std::string::npos) return {};
  size_t end = file.find(");\n", start);
  std::string list = file.substr(start + name.size() + 4, end - start - name.size() - 4);
  std::vector<double> numbers;
  static const std::regex number(R"(-?\d+(\.\d+)?)");
  for (std::sregex_iterator i(list.begin(), list.end(), number), e; i != e; ++i)
    numbers.push_back(std::stod(i->str()));
  return numbers;
}

class RevolutionGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sharedWindow().make_current();
    saved = drawState();
    for (int i = 0; i < 4; ++i) savedCurves[i] = revolutionCurves[i];
    // Orthographic, looking down -z, one pixel per 1/16 unit, the origin in
    // the middle; unlit white.
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -4, 4, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glEnable(GL_DEPTH_TEST);
    glColor3f(1, 1, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setDrawMode(Normal);
  }
  void TearDown() override {
    closeRayFile();
    drawState() = saved;
    for (int i = 0; i < 4; ++i) revolutionCurves[i] = savedCurves[i];
  }

  static void useCurve(const std::vector<CurvePoint>& curve) {
    for (auto& c : revolutionCurves) c = curve;
  }

  // Draws with a ray file open and returns the file's text.
  std::string exportFrame() {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(openRayFile(folder.file("scene.ray").c_str()));
    testing::internal::GetCapturedStderr();
    drawRevolution();
    EXPECT_TRUE(closeRayFile());
    return folder.read("scene.ray");
  }

  std::vector<unsigned char> frame() {
    std::vector<unsigned char> rgb(kSize * kSize * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
  // Whether the pixel at world (x, y) of the view is drawn.
  static bool litAt(const std::vector<unsigned char>& f, double x, double y) {
    int px = static_cast<int>((x + 4) * kSize / 8), py = static_cast<int>((y + 4) * kSize / 8);
    return f[(py * kSize + px) * 3] != 0;
  }
  // Lines along a pixel edge may land on either side of it.
  static bool litAround(const std::vector<unsigned char>& f, double x, double y) {
    const double pixel = 8.0 / kSize;
    for (double dy : {-pixel, 0.0, pixel})
      if (litAt(f, x, y + dy)) return true;
    return false;
  }
  static int countLit(const std::vector<unsigned char>& f) {
    int n = 0;
    for (size_t i = 0; i < f.size(); i += 3) n += f[i] != 0;
    return n;
  }

  // Triangles OpenGL assembles during one drawRevolution.
  static GLuint trianglesDrawn() {
    GLuint query, count = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    drawRevolution();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return count;
  }

  DrawState saved;
  std::vector<CurvePoint> savedCurves[4];
  TempFolder folder;
};

}  // namespace

TEST_F(RevolutionGLTest, TwoPointProfileWritesItsMeshIntoTheRayFile) {
  // (0, 1) over (1, 0): a cone standing on the floor, apex at height -1.
  useCurve({{0, 1}, {1, 0}});
  setQuality(Poor);
  std::string file = exportFrame();
  const int c = 8, rings = c + 1;
  EXPECT_EQ(file.find("QVT-raytracer 1.0\n\npolymesh {\nname=\"revolution\";\nmaterial={\n"), 0u)
      << "no transform block before the record";
  EXPECT_EQ(file.substr(file.size() - 7), "));\n}\n\n");
  EXPECT_EQ(file.find("),);"), std::string::npos) << "a trailing comma was left";
  EXPECT_NE(file.find(" 0.000000,0.000000),( 0.000000,1.000000),"), std::string::npos)
      << "texture elements have no blank before their parenthesis";

  std::vector<double> points = listNumbers(file, "points");
  std::vector<double> normals = listNumbers(file, "normals");
  std::vector<double> uv = listNumbers(file, "texture_uv");
  std::vector<double> faces = listNumbers(file, "faces");
  ASSERT_EQ(points.size(), rings * 2u * 3);
  ASSERT_EQ(normals.size(), rings * 2u * 3);
  ASSERT_EQ(uv.size(), rings * 2u * 2);
  ASSERT_EQ(faces.size(), rings * 2u * 3);  // (c + 1) · (n − 1) · 2 triangles
  const double h = std::sqrt(0.5);
  for (int i = 0; i < rings; ++i) {
    double a = 2 * M_PI * i / c;
    const double apex[3] = {0, -1, 0}, rim[3] = {std::cos(a), -2, -std::sin(a)};
    // Both points take the slope of the one edge: outwards and up at 45°.
    const double normal[3] = {h * std::cos(a), h, -h * std::sin(a)};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(points[(i * 2) * 3 + k], apex[k], 1e-6) << i;
      EXPECT_NEAR(points[(i * 2 + 1) * 3 + k], rim[k], 1e-6) << i;
      EXPECT_NEAR(normals[(i * 2) * 3 + k], normal[k], 1e-6) << i;
      EXPECT_NEAR(normals[(i * 2 + 1) * 3 + k], normal[k], 1e-6) << i;
    }
    EXPECT_NEAR(uv[i * 4 + 0], static_cast<double>(i) / c, 1e-6);
    EXPECT_EQ(uv[i * 4 + 1], 0);
    EXPECT_NEAR(uv[i * 4 + 2], static_cast<double>(i) / c, 1e-6);
    EXPECT_EQ(uv[i * 4 + 3], 1);
    // Band i: (a, b, u) and (u, b, u + 1); the last band joins ring 0.
    int a0 = i * 2, b0 = a0 + 1, u0 = i < c ? (i + 1) * 2 : 0;
    const double expected[6] = {double(a0), double(b0), double(u0),
                                double(u0), double(b0), double(u0 + 1)};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(faces[i * 6 + k], expected[k]) << "band " << i;
  }
}

TEST_F(RevolutionGLTest, NormalsPointAwayFromTheAxisAtEveryQuality) {
  // A bulging side listed from top to bottom, then in along the base.
  const std::vector<CurvePoint> profile = {{0.5f, 2}, {1, 1.5f}, {1.2f, 1}, {1, 0.5f},
                                           {0.8f, 0}, {0.4f, 0}, {0, 0}};
  const size_t n = profile.size(), side = 5;
  useCurve(profile);
  for (int quality : {High, Medium, Low, Poor}) {
    setQuality(quality);
    std::string file = exportFrame();
    std::vector<double> points = listNumbers(file, "points");
    std::vector<double> normals = listNumbers(file, "normals");
    ASSERT_EQ(points.size(), (kDivisions[quality] + 1) * n * 3) << quality;
    ASSERT_EQ(normals.size(), points.size());
    for (size_t v = 0; v < points.size() / 3; ++v) {
      const double* p = &points[v * 3];
      const double* normal = &normals[v * 3];
      EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 1, 1e-5);
      if (v % n < side) {
        EXPECT_GT(p[0] * normal[0] + p[2] * normal[2], 0) << "vertex " << v << " at " << quality;
      } else {
        EXPECT_NEAR(normal[1], -1, 1e-6) << "the base faces down: vertex " << v;
      }
    }
    EXPECT_NEAR(points[(n - 1) * 3 + 1], -2, 1e-6) << "the lowest point stands on the floor";
  }
}

TEST_F(RevolutionGLTest, DrawsOneTriangleListWithoutTheClosingBand) {
  const std::vector<CurvePoint> profile = {{1, 2}, {1.5f, 1}, {1, 0}, {0, 0}};
  useCurve(profile);
  const int n = static_cast<int>(profile.size());
  for (int quality : {High, Medium, Low, Poor}) {
    setQuality(quality);
    const int c = kDivisions[quality];
    EXPECT_EQ(trianglesDrawn(), static_cast<GLuint>(c * (n - 1) * 2)) << quality;
    std::vector<double> faces = listNumbers(exportFrame(), "faces");
    EXPECT_EQ(faces.size(), static_cast<size_t>((c + 1) * (n - 1) * 2 * 3)) << quality;
  }
}

TEST_F(RevolutionGLTest, TheSurfaceIsSeenWhereTheProfileSaysAndMarkersStickOut) {
  // A cylinder of radius 1 from height -2 to 0, seen from the side.
  useCurve({{1, 1}, {1, -1}});
  setQuality(Poor);
  drawRevolution();
  std::vector<unsigned char> filled = frame();
  EXPECT_TRUE(litAt(filled, 0, -1));
  EXPECT_TRUE(litAt(filled, 0.9, -0.1));
  EXPECT_TRUE(litAt(filled, -0.9, -1.9));
  EXPECT_FALSE(litAt(filled, 0, 0.2)) << "above the top";
  EXPECT_FALSE(litAt(filled, 1.2, -1)) << "beside it";
  EXPECT_FALSE(litAt(filled, 0, -2.2)) << "below the floor";

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  setDrawMode(Wireframe);
  drawRevolution();
  std::vector<unsigned char> wire = frame();
  EXPECT_LT(countLit(wire), countLit(filled) * 3 / 4) << "only the outlines of the triangles";
  EXPECT_GT(countLit(wire), 0);

  // Markers half a unit long along the horizontal normals reach beyond the
  // side, as far as x = ±1.5 and no farther.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  setDrawMode(Normal);
  drawState().showNormalMarkers = true;
  drawRevolution();
  std::vector<unsigned char> marked = frame();
  EXPECT_TRUE(litAround(marked, 1.3, -2));
  EXPECT_TRUE(litAround(marked, -1.45, 0));
  EXPECT_FALSE(litAt(marked, 1.6, -1));
  EXPECT_FALSE(litAt(marked, 1.3, -1)) << "markers only at the profile's two points";
}

TEST_F(RevolutionGLTest, NothingIsDrawnOrWrittenWithoutASurface) {
  struct Case {
    const char* name;
    std::vector<CurvePoint> curves[4];
  } cases[] = {
      {"no curve loaded", {}},
      {"a file starting with a hyphen", {{}, {{1, 1}, {1, 0}}, {{1, 1}, {1, 0}}, {{1, 1}, {1, 0}}}},
      {"a single point", {{{1, 1}}, {{1, 1}}, {{1, 1}}, {{1, 1}}}},
  };
  drawState().showNormalMarkers = true;
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) revolutionCurves[i] = c.curves[i];
    for (int quality : {High, Poor}) {
      setQuality(quality);
      drawRevolution();
      EXPECT_EQ(countLit(frame()), 0) << c.name;
      EXPECT_EQ(exportFrame(), "QVT-raytracer 1.0\n\n") << c.name;
    }
  }
}

// Points that all coincide sweep a mesh of no area: nothing reaches the
// screen, not even a normal marker (the normals stay zero), yet the ray file
// holds the whole record, the closing band's faces included.
TEST_F(RevolutionGLTest, PointsThatCoincideDrawNothingButWriteTheirWholeMesh) {
  const std::vector<CurvePoint> point = {{1, 1}, {1, 1}, {1, 1}};
  const size_t n = point.size();
  useCurve(point);
  drawState().showNormalMarkers = true;
  for (int quality : {High, Poor}) {
    setQuality(quality);
    drawRevolution();
    EXPECT_EQ(countLit(frame()), 0) << quality;
    const size_t rings = kDivisions[quality] + 1;
    std::string file = exportFrame();
    EXPECT_EQ(file.find("QVT-raytracer 1.0\n\npolymesh {\nname=\"revolution\";\n"), 0u) << quality;
    std::vector<double> points = listNumbers(file, "points");
    std::vector<double> normals = listNumbers(file, "normals");
    std::vector<double> uv = listNumbers(file, "texture_uv");
    std::vector<double> faces = listNumbers(file, "faces");
    ASSERT_EQ(points.size(), rings * n * 3) << quality;
    ASSERT_EQ(faces.size(), rings * (n - 1) * 2 * 3) << quality;
    ASSERT_EQ(uv.size(), rings * n * 2) << quality;
    for (double v : normals) EXPECT_EQ(v, 0) << "left as they are: no length to divide by";
    for (size_t v = 0; v < rings * n; ++v) {
      EXPECT_NEAR(points[v * 3 + 1], -2, 1e-6) << "the point stands on the floor";
      EXPECT_NEAR(std::hypot(points[v * 3], points[v * 3 + 2]), 1, 1e-5) << v;
      EXPECT_EQ(uv[v * 2 + 1], 0) << "no arc length to spread v over";
    }
    EXPECT_EQ(faces.back(), static_cast<double>(n - 1)) << "the last band joins ring 0";
  }
}

TEST_F(RevolutionGLTest, AnExportFrameLeavesNothingOnTheScreen) {
  useCurve({{1, 1}, {1, -1}});
  exportFrame();
  EXPECT_EQ(countLit(frame()), 0);
}
