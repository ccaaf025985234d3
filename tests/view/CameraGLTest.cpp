/*
 * Checks `Camera` against a real GL context. A viewport without area must keep the previous size,
 * the GL viewport and a finite projection. While a ray file is open, `applyView` must write the
 * camera block but leave the modelview matrix and the current matrix mode untouched.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Camera.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "RayFile.h"

namespace {
void viewport(GLint (&v)[4]) { glGetIntegerv(GL_VIEWPORT, v); }
}  // namespace

TEST(CameraGLTest, AViewportWithoutAreaKeepsTheLastSizeAndTheGlViewport) {
  GlTestWindow window;
  Camera camera(10, 10);
  camera.setViewport(40, 30);
  // Each size has a zero or negative side, so none of them may replace 40 x 30.
  const int collapsed[][2] = {{0, 30}, {40, 0}, {0, 0}, {-5, 30}, {40, -1}, {-3, -3}};
  for (const auto& size : collapsed) {
    camera.setViewport(size[0], size[1]);
    EXPECT_EQ(camera.getWidth(), 40) << size[0] << " x " << size[1];
    EXPECT_EQ(camera.getHeight(), 30) << size[0] << " x " << size[1];
    GLint v[4];
    viewport(v);
    EXPECT_EQ(v[2], 40);
    EXPECT_EQ(v[3], 30);
  }
  // The projection still has a finite aspect ratio of 4 : 3.
  camera.applyProjection();
  double p[16];
  glGetDoublev(GL_PROJECTION_MATRIX, p);
  // In a perspective matrix of the usual form, p[0] is p[5] divided by the aspect, so p[5] / p[0]
  // is width over height.
  EXPECT_NEAR(p[5] / p[0], 40.0 / 30.0, 1e-9);
}

TEST(CameraGLTest, TheExportFramesCameraWritesItsBlockAndLeavesTheModelviewAlone) {
  GlTestWindow window;
  Camera camera(550, 600);
  std::string path = "/tmp/vexel-camera-" + std::to_string(getpid()) + ".ray";
  ASSERT_TRUE(openRayFile(path.c_str()));

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(1, 2, 3);
  glRotated(33, 0, 1, 0);
  double before[16], after[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, before);
  glMatrixMode(GL_PROJECTION);  // nor does it choose another matrix stack
  camera.applyView();
  GLint mode;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_PROJECTION);
  glGetDoublev(GL_MODELVIEW_MATRIX, after);
  // Exact equality is intended here: the matrix has to be restored bit for bit, not just
  // recomputed.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
  ASSERT_TRUE(closeRayFile());

  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  remove(path.c_str());
  Vec3f eye = camera.getEye();
  char position[128];
  snprintf(position, sizeof position, "\tposition = (%f, %f, %f);\n", eye.x, eye.y, eye.z);
  // The aspect ratio 0.916667 is 550 / 600 from the constructor, and the look-at point is the
  // origin.
  EXPECT_EQ(text.str(), std::string("QVT-raytracer 1.0\n\ncamera {\n") + position +
                            "\tlook_at = (0.000000, 0.000000, 0.000000);\n\taspectratio = "
                            "0.916667\n\tfov = 40.000000; }\n\n");
}
