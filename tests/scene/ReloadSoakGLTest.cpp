// "File > Reload Textures and Shaders" can be used any number of times in a
// session; every load replaces the checkers texture, the fourteen programs
// with their shaders and the cube map, and the objects of the load before
// must go, or a long session fills the driver with dead programs. Loads the
// real scene from the shipped run folder (only read) 200 times and counts
// the live OpenGL objects among every name handed out so far.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "GlTestWindow.h"
#include "Scene.h"
#include "ScriptedDialogs.h"

namespace {

constexpr int kSize = 96;
constexpr int kReloads = 200;
constexpr int kCountEvery = 50;

class ReloadProbe : public Scene {
 public:
  GLuint highestName() const {
    GLuint highest = std::max(texture.getTextureName(), cubeMapTexture);
    for (const ShaderProgram& p : programs) highest = std::max(highest, p.programName());
    return highest;
  }
  void chooseStudentShader() {
    for (Property* p : *getProperties()->getChildren())
      if (std::string(p->getName()) == "Shader To Use:")
        static_cast<ChoiceProperty*>(p)->setValue(1);
  }
};

struct LiveObjects {
  int programs = 0, shaders = 0, textures = 0;
  bool operator==(const LiveObjects& o) const {
    return programs == o.programs && shaders == o.shaders && textures == o.textures;
  }
};

// Every name from 1 up to a bound past the highest ever handed out: fresh
// names from the driver and the scene's own, plus a margin for shaders,
// whose names sit among the programs'.
class NameCounter {
 public:
  LiveObjects count(const ReloadProbe& scene) {
    GLuint probeProgram = glCreateProgram();
    GLuint probeTexture = 0;
    glGenTextures(1, &probeTexture);
    highest = std::max({highest, probeProgram, probeTexture, scene.highestName()});
    glDeleteProgram(probeProgram);
    glDeleteTextures(1, &probeTexture);
    LiveObjects live;
    for (GLuint name = 1; name <= highest + 1024; ++name) {
      live.programs += glIsProgram(name) == GL_TRUE;
      live.shaders += glIsShader(name) == GL_TRUE;
      live.textures += glIsTexture(name) == GL_TRUE;
    }
    return live;
  }

 private:
  GLuint highest = 0;
};

std::vector<unsigned char> studentFrame(ReloadProbe& scene) {
  glViewport(0, 0, kSize, kSize);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(40, 1, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 3, 8, 0, 0, 0, 0, 1, 0);
  scene.draw();
  glFinish();
  std::vector<unsigned char> rgb(kSize * kSize * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

TEST(ReloadSoakGLTest, TwoHundredReloadsKeepTheLiveProgramsShadersAndTexturesConstant) {
  GlTestWindow window(kSize, kSize);
  ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  glDisable(GL_DITHER);
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(VEXEL_RUN_DIR), 0);

  ScriptedDialogs dialogs;
  NameCounter counter;
  ReloadProbe scene;
  scene.chooseStudentShader();
  const LiveObjects before = counter.count(scene);
  scene.load();
  const LiveObjects loaded = counter.count(scene);
  // Fourteen programs of two shaders each, the checkers texture and the
  // cube map: the scene's own objects and nothing more.
  EXPECT_EQ(loaded.programs - before.programs, 14);
  EXPECT_EQ(loaded.shaders - before.shaders, 28);
  EXPECT_EQ(loaded.textures - before.textures, 2);
  const std::vector<unsigned char> firstPicture = studentFrame(scene);

  for (int reload = 2; reload <= kReloads; ++reload) {
    scene.load();
    if (reload % kCountEvery != 0) continue;
    // The picture's programs are rebuilt by the driver once per load; a
    // frame now and then keeps that part of the driver in the loop too.
    studentFrame(scene);
    LiveObjects now = counter.count(scene);
    ASSERT_TRUE(now == loaded) << "after " << reload << " loads: " << now.programs << " programs, "
                               << now.shaders << " shaders, " << now.textures
                               << " textures; after the first: " << loaded.programs << ", "
                               << loaded.shaders << ", " << loaded.textures;
  }
  EXPECT_TRUE(studentFrame(scene) == firstPicture)
      << "the student frame after 200 loads differs from the one after the first";
  EXPECT_TRUE(dialogs.alerts.empty()) << dialogs.alerts.front();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(chdir(previous), 0);
}

}  // namespace
