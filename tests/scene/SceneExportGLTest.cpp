// A whole-scene ray export: one frame of the real scene drawn while a ray
// file is open, the way the view draws its export frame. The camera's step
// writes its block and touches no OpenGL state, so the modelview still holds
// the viewing matrix of the frame before, and the matrix mode is still the
// projection's: the shape's own turns and bob land on the projection matrix
// and never reach the file.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DrawState.h"
#include "GlTestWindow.h"
#include "RayFile.h"
#include "Scene.h"
#include "ScriptedDialogs.h"

namespace {

class ExportedScene : public Scene {
 public:
  void set(int shape, int shader, bool sphere, float turnX, float turnY, float clock) {
    modelShape.setValue(shape);
    shaderChoice.setValue(shader);
    showReferenceSphere.setValue(sphere);
    rotateX.setValue(turnX);
    rotateY.setValue(turnY);
    time = clock;
  }
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SceneExportGLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = new GlTestWindow(64, 64);
    ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }
  void SetUp() override {
    window->make_current();
    saved = drawState();
    path = "/tmp/vexel-scene-export-" + std::to_string(getpid()) + ".ray";
  }
  void TearDown() override {
    drawState() = saved;
    remove(path.c_str());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // The export frame: the projection is loaded, the modelview keeps the last
  // frame's view (an eye 20 units out and raised 30°), then the scene draws.
  std::string exportFrame(ExportedScene& scene) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 10, 17.320508, 0, 0, 0, 0, 1, 0);
    glGetDoublev(GL_MODELVIEW_MATRIX, view);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40, 1, 1, 300);
    EXPECT_TRUE(openRayFile(path.c_str()));
    scene.draw();
    EXPECT_TRUE(closeRayFile());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The transform block the file should carry for the viewing matrix.
  std::string viewTransform() const {
    const double* m = view;
    char text[512];
    snprintf(text, sizeof text,
             "transform(\n\t(%f, %f, %f, %f),\n\t(%f, %f, %f, %f),\n\t(%f, %f, %f, %f),\n\t(%f, "
             "%f, %f, %f),\n",
             m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3], m[7],
             m[11], m[15]);
    return text;
  }

  static GlTestWindow* window;
  DrawState saved;
  std::string path;
  double view[16];
  ScriptedDialogs dialogs;
};
GlTestWindow* SceneExportGLTest::window = nullptr;

}  // namespace

TEST_F(SceneExportGLTest, RecordsPerShapeAndChoiceEachInTheViewingTransform) {
  struct Case {
    const char* name;
    int shape, shader;
    bool sphere;
    size_t cones, spheres, meshes;
  };
  // Shapes: 0 sphere, 2 cylinder, 5 teapot. Shaders: 0 None, 3 Shader
  // Difference (its two passes each write their records).
  const Case cases[] = {
      {"cylinder beside the reference sphere", 2, 0, true, 1, 1, 0},
      {"cylinder alone", 2, 0, false, 1, 0, 0},
      {"the default sphere writes nothing", 0, 0, false, 0, 0, 0},
      {"teapot and reference sphere", 5, 0, true, 0, 1, 0},
      {"difference doubles every record", 2, 3, true, 2, 2, 0},
  };
  for (const Case& c : cases) {
    ExportedScene scene;
    // Turned, and bobbed half-way up: none of it may reach the transforms.
    scene.set(c.shape, c.shader, c.sphere, 30, -45, 0.5f);
    std::string text = exportFrame(scene);
    EXPECT_EQ(text.rfind("QVT-raytracer 1.0\n\n", 0), 0u) << c.name;
    EXPECT_EQ(count(text, "cone { height=1.800000; bottom_radius=1.000000; top_radius=1.800000;"),
              c.cones)
        << c.name;
    EXPECT_EQ(count(text, "scale(0.500000,0.500000,0.500000,sphere {"), c.spheres) << c.name;
    EXPECT_EQ(count(text, "polymesh {"), c.meshes) << c.name;
    // Every record sits in the viewing transform, and in nothing else.
    EXPECT_EQ(count(text, "transform("), c.cones + c.spheres) << c.name;
    EXPECT_EQ(count(text, viewTransform()), c.cones + c.spheres) << c.name << "\n" << text;
    // Each record carries the scene's starting material.
    EXPECT_EQ(count(text, "\tdiffuse = (1.000000, 0.700000, 0.400000);\n"), c.cones + c.spheres)
        << c.name;

    // The modelview is left as it was; the turns went to the projection.
    double modelview[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], view[i]) << c.name << " " << i;
  }
}

TEST_F(SceneExportGLTest, TheCylinderRecordIsWholeAndInOrder) {
  ExportedScene scene;
  scene.set(2, 0, true, 0, 0, 0);
  std::string text = exportFrame(scene);
  std::string cone = viewTransform() +
                     "cone { height=1.800000; bottom_radius=1.000000; top_radius=1.800000; capped "
                     "= true; \nmaterial={\n\tdiffuse = (1.000000, 0.700000, 0.400000);\n\tambient "
                     "= (1.000000, 0.700000, 0.400000);\n\tspecular = (1.000000, 1.000000, "
                     "1.000000);\n\tshininess = 33.115448; }\n})\n\n";
  std::string sphere = viewTransform() +
                       "scale(0.500000,0.500000,0.500000,sphere {\nmaterial={\n\tdiffuse = "
                       "(1.000000, 0.700000, 0.400000);\n\tambient = (1.000000, 0.700000, "
                       "0.400000);\n\tspecular = (1.000000, 1.000000, 1.000000);\n\tshininess = "
                       "33.115448; }\n}))\n\n";
  EXPECT_EQ(text, "QVT-raytracer 1.0\n\n" + cone + sphere);
}
