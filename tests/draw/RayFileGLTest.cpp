// The records the cylinder and the sphere write in an export frame, read back
// from real files, and what such a frame leaves on the screen.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "DrawState.h"
#include "GlTestWindow.h"
#include "Primitives.h"
#include "RayFile.h"
#include "TempFolder.h"

namespace {

// The window is kSize by kSize pixels, and litPixels reads all of it.
constexpr int kSize = 64;

// The window is created on the first call and kept for every test after it; SetUp makes its
// context current again each time.
GlTestWindow& sharedWindow() {
  static GlTestWindow* window = new GlTestWindow(kSize, kSize);
  return *window;
}

// Splits at newlines, with no empty item after a final newline: "a\n\n" gives {"a", ""}, which is
// why each expected list ends with "" for a file that ends in a blank line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

class RayFileGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sharedWindow().make_current();
    // A copy of the draw state, restored in TearDown so the colour, mode and file set here do not
    // reach other tests.
    saved = drawState();
    // A known camera and material: the default camera's numbers and
    // colours whose decimals print exactly.
    setDrawMode(Normal);
    setAmbientColor(0.1f, 0.2f, 0.3f);
    setDiffuseColor(0.25f, 0.5f, 0.75f);
    setSpecularColor(1, 0.5f, 0);
    setEmissiveColor(0.9f, 0.9f, 0.9f);  // never exported
    setShininess(5.5f);
    // Modelview rows (1 0 0 1), (0 0 -1 2), (0 1 0 3), (0 0 0 1): a quarter
    // turn about x and a translation, so a transposed matrix shows.
    const double columns[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1};
    glMatrixMode(GL_MODELVIEW);
    // glLoadMatrixd reads columns, so kTransform's rows come out as listed in the comment above; a
    // writer that printed storage order would put 1, 2, 3 in its last row instead.
    glLoadMatrixd(columns);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-3, 3, -3, 3, -10, 10);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With lighting off and the colour white, any fragment that was drawn leaves a nonzero pixel.
    glDisable(GL_LIGHTING);
    glColor3f(1, 1, 1);

    // The warning that openRayFile prints is captured and thrown away, so it does not clutter the
    // test output.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(openRayFile(folder.file("scene.ray").c_str()));
    testing::internal::GetCapturedStderr();
    const float eye[3] = {0, 10, 17.3205080757f}, target[3] = {0, 0, 0};
    // Written before the test draws, so the header and camera come before the transform block in
    // the expected text.
    writeRayCamera(drawState().rayFile, eye, target, 550.0 / 600.0, 40);
  }
  void TearDown() override {
    closeRayFile();
    drawState() = saved;
  }

  std::vector<std::string> exported() {
    // Closing flushes the file before it is read. TearDown's second close then finds nothing open,
    // which counts as success.
    EXPECT_TRUE(closeRayFile());
    return lines(folder.read("scene.ray"));
  }

  // Counts nonzero colour bytes rather than pixels, so one white pixel counts 3; the tests only
  // compare the result against 0.
  int litPixels() {
    std::vector<unsigned char> rgb(kSize * kSize * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    int lit = 0;
    for (unsigned char c : rgb) lit += c != 0;
    return lit;
  }

  DrawState saved;
  TempFolder folder;
};

const std::vector<std::string> kHeaderAndCamera = {
    "QVT-raytracer 1.0",
    "",
    "camera {",
    "\tposition = (0.000000, 10.000000, 17.320509);",
    "\tlook_at = (0.000000, 0.000000, 0.000000);",
    "\taspectratio = 0.916667",
    "\tfov = 40.000000; }",
    "",
};

// The block is left open; the record's closing text after the material supplies the final
// parenthesis.
const std::vector<std::string> kTransform = {
    "transform(",
    "\t(1.000000, 0.000000, 0.000000, 1.000000),",
    "\t(0.000000, 0.000000, -1.000000, 2.000000),",
    "\t(0.000000, 1.000000, 0.000000, 3.000000),",
    "\t(0.000000, 0.000000, 0.000000, 1.000000),",
};

const std::vector<std::string> kMaterial = {
    "material={",
    "\tdiffuse = (0.250000, 0.500000, 0.750000);",
    "\tambient = (0.100000, 0.200000, 0.300000);",
    "\tspecular = (1.000000, 0.500000, 0.000000);",
    "\tshininess = 5.500000; }",
};

// Concatenates the parts in the order given.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

// The record ends with "})": the brace closes the cone and the parenthesis closes the transform.
// Nothing reaches the screen during an export frame.
TEST_F(RayFileGLTest, CylinderWritesAConeRecordAndDrawsNothing) {
  setQuality(High);
  drawCylinder(1.8, 1.0, 1.8);
  EXPECT_EQ(litPixels(), 0);
  EXPECT_EQ(exported(),
            join({kHeaderAndCamera,
                  kTransform,
                  {"cone { height=1.800000; bottom_radius=1.000000; top_radius=1.800000; "
                   "capped = true; "},
                  kMaterial,
                  {"})", ""}}));
}

// The radius appears as a uniform scale around a unit sphere. "}))" closes the sphere, then the
// scale, then the transform.
TEST_F(RayFileGLTest, SphereWritesAScaledSphereRecordAndDrawsNothing) {
  drawSphere(0.5);
  EXPECT_EQ(litPixels(), 0);
  EXPECT_EQ(exported(), join({kHeaderAndCamera,
                              kTransform,
                              {"scale(0.500000,0.500000,0.500000,sphere {"},
                              kMaterial,
                              {"}))", ""}}));
}
