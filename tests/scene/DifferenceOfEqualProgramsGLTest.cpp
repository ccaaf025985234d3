// "Shader Difference" for a student pair that is the solution's own source,
// at the view's real size and with the window's start camera: every pixel
// black. Both passes must be rasterised the same way; a pass drawn into a
// framebuffer object the ordinary way up, instead of the way the window's
// own framebuffer is drawn, rounds a few interpolated values differently
// and shows them as white specks.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../draw/TempFolder.h"
#include "Camera.h"
#include "GlTestWindow.h"
#include "Scene.h"
#include "ScriptedDialogs.h"
#include "vault.h"

namespace {

constexpr int kWidth = 550, kHeight = 600;

std::string builtIn(const char* name) {
  int entry = findEntry(name);
  EXPECT_GE(entry, 0) << name;
  std::unique_ptr<char[]> text(decryptEntry(SHADER_DATA[entry], SHADER_KEY));
  return text.get();
}

TEST(DifferenceOfEqualProgramsGLTest, SolutionAgainstItselfIsBlackOnEveryPixel) {
  TempFolder folder;
  folder.write("shader.vert", builtIn("sample_shader.vert"));
  folder.write("shader.frag", builtIn("sample_shader.frag"));
  std::filesystem::copy_file(std::string(VEXEL_RUN_DIR) + "/checkers.png",
                             folder.file("checkers.png"));
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.path.c_str()), 0);

  ScriptedDialogs dialogs;
  GlTestWindow window(kWidth, kHeight);
  ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  {
    Scene scene;
    scene.load();
    scene.setShaderChoice(3);  // "Shader Difference"
    // The sphere and the teapot, the shapes with the most triangle edges.
    for (int shape : {0, 5}) {
      scene.setModelShape(shape);
      Camera camera(kWidth, kHeight);
      camera.setViewport(kWidth, kHeight);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      camera.applyProjection();
      camera.applyView();
      scene.draw();
      std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
      int lit = 0;
      for (unsigned char value : rgb) lit += value != 0;
      EXPECT_EQ(lit, 0) << "shape " << shape;
    }
  }
  EXPECT_TRUE(dialogs.alerts.empty());
  ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
