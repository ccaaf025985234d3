#include <gtest/gtest.h>

#include "Primitives.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "DrawState.h"
#include "GlTestWindow.h"
#include "RasterFont.h"

namespace {

constexpr int kSize = 256;
constexpr double kPi = 3.14159265358979;

// One window for the whole process: the label font lives in the context
// that is current when the first label is drawn.
GlTestWindow& sharedWindow() {
  static GlTestWindow* window = new GlTestWindow(kSize, kSize);
  return *window;
}

// Set once any test here may have drawn a label, i.e. built the font.
bool labelFontMayExist = false;

// Area in pixels of the n-gon that GLU uses for a circle of radius r.
double polygonArea(int n, double r) { return 0.5 * n * r * r * std::sin(2 * kPi / n); }

// Every test starts from a cleared 256 × 256 frame with one unit per pixel,
// the origin in the middle, unlit white drawing and depth testing on.
class PrimitivesGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sharedWindow().make_current();
    saved = drawState();
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-kSize / 2, kSize / 2, -kSize / 2, kSize / 2, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(1, 1, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    drawState() = saved;
    glDisable(GL_CLIP_PLANE0);
    labelFontMayExist = true;
  }

  // The frame as RGB bytes, bottom row first.
  std::vector<unsigned char> frame() {
    std::vector<unsigned char> rgb(kSize * kSize * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
  static const unsigned char* at(const std::vector<unsigned char>& f, int x, int y) {
    return &f[(y * kSize + x) * 3];
  }
  static bool lit(const std::vector<unsigned char>& f, int x, int y, int threshold = 0) {
    const unsigned char* p = at(f, x, y);
    return p[0] > threshold || p[1] > threshold || p[2] > threshold;
  }
  static int countLit(const std::vector<unsigned char>& f, int threshold = 0) {
    int n = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) n += lit(f, x, y, threshold);
    return n;
  }
  static int rowWidth(const std::vector<unsigned char>& f, int y) {
    int n = 0;
    for (int x = 0; x < kSize; ++x) n += lit(f, x, y);
    return n;
  }

  DrawState saved;
};

}  // namespace

// Seen from the side (height up the screen, 200 units tall), the side's
// width at a fraction f of the height is twice the radius interpolated
// between the two ends. A negative radius reaches GLU unchanged, which
// refuses it and draws no side at all.
TEST_F(PrimitivesGLTest, CylinderSideRunsBetweenTheRadiiAsGiven) {
  struct Case {
    const char* what;
    double bottom, top;
  } cases[] = {
      {"cone closing to a point", 100, 0},
      {"frustum", 50, 90},
      {"negative bottom radius", -80, 80},
      {"both radii zero", 0, 0},
  };
  setQuality(High);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0, -100, 0);
    glRotatef(-90, 1, 0, 0);
    drawCylinder(200, c.bottom, c.top);
    std::vector<unsigned char> f = frame();
    for (double t : {0.1, 0.5, 0.95}) {
      int row = kSize / 2 - 100 + static_cast<int>(t * 200);
      bool refused = c.bottom < 0 || c.top < 0;
      double expected = refused ? 0 : 2 * (c.bottom + (c.top - c.bottom) * t);
      EXPECT_NEAR(rowWidth(f, row), expected, 2.5) << "at " << t << " of the height";
    }
  }
}

// Each end is looked at head-on with everything but a 1-unit slice at that
// end clipped away, lit by a light behind the viewer: a cap facing out of
// the cylinder shows as a bright disk, a missing or inward cap does not.
TEST_F(PrimitivesGLTest, OnlyEndsWithAPositiveRadiusHaveACapFacingOutwards) {
  struct Case {
    const char* what;
    double bottom, top;
  } cases[] = {
      {"frustum", 80, 60},
      {"cone", 80, 0},
      {"negative bottom radius", -80, 60},
      {"negative top radius", 60, -80},
      {"both zero", 0, 0},
  };
  const double height = 100;
  setQuality(High);
  const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, towardsViewer[4] = {0, 0, 1, 0};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);  // in eye space: modelview is identity
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool top : {false, true}) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glLoadIdentity();
      if (!top) glRotatef(180, 1, 0, 0);  // look at the bottom end from below
      const double keepBottom[4] = {0, 0, -1, 1}, keepTop[4] = {0, 0, 1, 1 - height};
      glClipPlane(GL_CLIP_PLANE0, top ? keepTop : keepBottom);
      glEnable(GL_CLIP_PLANE0);
      drawCylinder(height, c.bottom, c.top);
      glDisable(GL_CLIP_PLANE0);
      double radius = top ? c.top : c.bottom;
      double expected = radius > 0 ? polygonArea(32, radius) : 0;
      EXPECT_NEAR(countLit(frame(), 200), expected, 0.02 * expected + 10)
          << (top ? "top" : "bottom") << " cap";
    }
  }
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
}

TEST_F(PrimitivesGLTest, TopCapGivesTheCallerItsMatrixModeAndMatricesBack) {
  for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    float before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    GLint depthBefore, depthAfter, modeAfter;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    glMatrixMode(mode);
    drawCylinder(10, 5, 5);
    glGetIntegerv(GL_MATRIX_MODE, &modeAfter);
    glMatrixMode(GL_MODELVIEW);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(modeAfter, static_cast<GLint>(mode));
    EXPECT_EQ(std::vector<float>(before, before + 16), std::vector<float>(after, after + 16));
    EXPECT_EQ(depthAfter, depthBefore);
  }
}

// Looked at along the axis, the cylinder (slices, both caps) and the sphere
// (slices at the equator) are polygons with as many corners as the quality
// level asks for (the tolerance covers rasterisation at the edges and stays
// under half the gap between neighbouring levels). In wireframe, the
// cylinder's side seen from the side shows one ring per stack boundary.
TEST_F(PrimitivesGLTest, TessellationFollowsTheQualityLevel) {
  struct Case {
    Quality quality;
    int cylinder, sphere;
  } cases[] = {{High, 32, 128}, {Medium, 20, 32}, {Low, 12, 16}, {Poor, 8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    setQuality(c.quality);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    drawCylinder(50, 100, 100);
    EXPECT_NEAR(countLit(frame()), polygonArea(c.cylinder, 100), 80) << "cylinder";

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawSphere(100);
    EXPECT_NEAR(countLit(frame()), polygonArea(c.sphere, 100), 80) << "sphere";

    setDrawMode(Wireframe);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTranslatef(0, -100, 0);
    glRotatef(-90, 1, 0, 0);
    drawCylinder(200, 60, 60);
    std::vector<unsigned char> f = frame();
    int rings = 0;
    bool inRing = false;
    for (int y = 0; y < kSize; ++y) {
      bool ring = rowWidth(f, y) > 100;  // a ring spans the width; slice lines are points
      if (ring && !inRing) ++rings;
      inRing = ring;
    }
    EXPECT_EQ(rings, c.cylinder + 1) << "stack rings";
    setDrawMode(Normal);
  }
}

TEST_F(PrimitivesGLTest, SphereLeavesSmoothShadingInEveryDrawMode) {
  for (DrawMode mode : {Normal, Wireframe, FlatShaded}) {
    setDrawMode(mode);
    glShadeModel(GL_FLAT);
    drawSphere(10);
    GLint shade, polygon[2];
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    EXPECT_EQ(shade, GL_SMOOTH) << "mode " << mode;
    EXPECT_EQ(polygon[0], mode == Wireframe ? GL_LINE : GL_FILL) << "mode " << mode;
  }
}

// The marker at 16 pixels per unit: axes 80 pixels long, labels 96 out; the
// Z axis points at the viewer, so its label sits on the origin. The shapes
// drawn after it get back the shade model and lighting they had.
TEST_F(PrimitivesGLTest, AxesMarkerDrawsColouredAxesAndLabelsAndKeepsTheShadingState) {
  glScalef(16, 16, 16);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_LIGHTING);
  float before[16], after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  drawAxesMarker();

  std::vector<unsigned char> f = frame();
  const int o = kSize / 2;
  auto countIn = [&](int x0, int y0, int w, int h, int r, int g, int b) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const unsigned char* p = at(f, x, y);
        n += (p[0] > 200) == (r == 1) && (p[1] > 200) == (g == 1) && (p[2] > 200) == (b == 1);
      }
    return n;
  };
  // Lines on a pixel boundary may land on either side of it.
  EXPECT_EQ(countIn(o + 20, o - 1, 50, 2, 1, 0, 0), 50) << "red X axis";
  EXPECT_EQ(countIn(o - 1, o + 20, 2, 50, 0, 1, 0), 50) << "green Y axis";
  EXPECT_EQ(countIn(o + 90, o - 10, 1, 1, 0, 0, 0), 1) << "nothing beyond the axis";
  EXPECT_GT(countIn(o + 96, o, 8, 11, 1, 0, 0), 20) << "red X label";
  EXPECT_GT(countIn(o, o + 96, 8, 11, 0, 1, 0), 20) << "green Y label";
  EXPECT_GT(countIn(o + 2, o + 2, 6, 9, 0, 0, 1), 10) << "blue Z label";

  GLint shade;
  float color[4];
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  glGetFloatv(GL_CURRENT_COLOR, color);
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_EQ(shade, GL_SMOOTH);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(std::vector<float>(color, color + 3), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(std::vector<float>(before, before + 16), std::vector<float>(after, after + 16));

  // And the other way round: flat and unlit stay so.
  glShadeModel(GL_FLAT);
  glDisable(GL_LIGHTING);
  drawAxesMarker();
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  EXPECT_EQ(shade, GL_FLAT);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

namespace {
// Pixels of the frame from the label cell row at `y`, `h` rows high, as
// strings of '#' and '.', top row first.
std::vector<std::string> picture(const std::vector<unsigned char>& f, int x0, int y0, int w,
                                 int h) {
  std::vector<std::string> rows;
  for (int y = y0 + h - 1; y >= y0; --y) {
    std::string row;
    for (int x = x0; x < x0 + w; ++x) row += f[(y * kSize + x) * 3] > 0 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}
float rasterX() {
  float position[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
  return position[0];
}
}  // namespace

// The first label builds the font, which sets the unpack state for its
// single-byte rows and leaves it; later labels neither rebuild nor touch it.
TEST_F(PrimitivesGLTest, LabelFontIsBuiltOnceAndLeavesByteRowUnpacking) {
  GLint alignment, rowLength;
  if (!labelFontMayExist) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glWindowPos2i(10, 10);
    drawLabel("A");
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(rowLength, 8);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glWindowPos2i(40, 10);
  drawLabel("B");
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  EXPECT_EQ(alignment, 4);
  EXPECT_EQ(rowLength, 0);
  glColor3f(1, 1, 1);
  EXPECT_GT(countLit(frame()), 20) << "the label still draws";
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 8);
}

// Every letter fills its 8 × 11 cell from the baseline up and no further;
// "L" shows which way up and round the bitmaps go.
TEST_F(PrimitivesGLTest, LettersStandOnTheBaselineInsideTheirCell) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glWindowPos2i(100, 100);
    const char text[2] = {letter, 0};
    drawLabel(text);
    std::vector<unsigned char> f = frame();
    int inside = 0, all = countLit(f);
    int bottom = 0, top = 0;
    for (int x = 100; x < 108; ++x) {
      bottom += lit(f, x, 100);
      top += lit(f, x, 110);
    }
    for (int y = 100; y < 111; ++y)
      for (int x = 100; x < 108; ++x) inside += lit(f, x, y);
    EXPECT_GT(inside, 15) << letter;
    EXPECT_EQ(all, inside) << letter << " spills out of its cell";
    EXPECT_GT(bottom, 0) << letter << " does not reach the baseline";
    EXPECT_GT(top, 0) << letter << " does not reach the top of its cell";
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glWindowPos2i(100, 100);
  drawLabel("L");
  std::vector<std::string> l = picture(frame(), 100, 100, 8, 11);
  for (int row = 0; row < 9; ++row) EXPECT_EQ(l[row], "##......") << "row " << row;
  EXPECT_EQ(l[9], "########");
  EXPECT_EQ(l[10], "########");
}

// The signs file names and messages need stand in their cells like the
// letters and advance as far; "." sits on the baseline, "-" above it.
TEST_F(PrimitivesGLTest, SignsDrawInsideTheirCellsAndAdvanceLikeLetters) {
  for (char sign : {'.', ',', '_', '-', ':', '>'}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glWindowPos2i(100, 100);
    const char text[2] = {sign, 0};
    drawLabel(text);
    EXPECT_EQ(rasterX(), 110) << sign;
    std::vector<unsigned char> f = frame();
    int inside = 0;
    for (int y = 98; y < 111; ++y)
      for (int x = 100; x < 108; ++x) inside += lit(f, x, y);
    EXPECT_GT(inside, 3) << sign;
    EXPECT_EQ(countLit(f), inside) << sign << " spills out of its cell";
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glWindowPos2i(100, 100);
  drawLabel(".-");
  std::vector<unsigned char> f = frame();
  EXPECT_TRUE(lit(f, 103, 100)) << "the full stop stands on the baseline";
  EXPECT_FALSE(lit(f, 113, 100)) << "the hyphen floats above it";
  EXPECT_TRUE(lit(f, 113, 105));
}

// "X X" puts the second X 20 pixels after the first, with an empty cell
// between them, and leaves the raster position 30 pixels on.
TEST_F(PrimitivesGLTest, LabelsAdvanceTenPixelsPerLetterAndSpace) {
  glWindowPos2i(20, 50);
  drawLabel("X X");
  EXPECT_EQ(rasterX(), 50);
  std::vector<unsigned char> f = frame();
  std::vector<std::string> first = picture(f, 20, 48, 10, 13);
  EXPECT_EQ(picture(f, 40, 48, 10, 13), first);
  EXPECT_EQ(picture(f, 30, 48, 10, 13), std::vector<std::string>(13, ".........."));
  EXPECT_GT(countLit(f), 20);
}

// Bytes without a glyph draw nothing and leave the raster position alone,
// also bytes past 127 with another display list allocated after the font.
TEST_F(PrimitivesGLTest, BytesWithoutAGlyphDrawNothingAndDoNotMove) {
  drawLabel("");  // make sure the font exists before the foreign list
  GLuint foreign = glGenLists(1);
  static const unsigned char solid[13] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                          0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  glNewList(foreign, GL_COMPILE);
  glBitmap(8, 13, 0, 0, 10, 0, solid);
  glEndList();

  std::string high;
  for (int b = 128; b < 256; ++b) high += static_cast<char>(b);
  for (std::string text : {std::string("x"), std::string("hello"), std::string("09!@[`{"),
                           std::string("\t\n\x01\x7f"), high}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glWindowPos2i(30, 30);
    drawLabel(text.c_str());
    EXPECT_EQ(rasterX(), 30) << "moved by a text of " << text.size() << " bytes";
    EXPECT_EQ(countLit(frame()), 0) << "drew something for a text of " << text.size() << " bytes";
  }

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glWindowPos2i(30, 30);
  drawLabel("X");
  std::vector<unsigned char> alone = frame();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glWindowPos2i(30, 30);
  drawLabel("aXz");
  EXPECT_EQ(frame(), alone) << "lower-case letters around an X must not shift it";
  glDeleteLists(foreign, 1);
}
