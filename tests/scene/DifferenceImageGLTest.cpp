// The "Shader Difference" picture against the rule applied to what the
// user sees: the frame of "Student Shader" with the markers on (they are
// drawn before the student's pass) and the frame of "Solution Shader
// (textureless)" without them, read back and compared byte by byte. The
// shipped student pair against the built-in solution, on the shapes and
// tessellations the program draws, in a window of odd size.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "DrawState.h"
#include "GlTestWindow.h"
#include "Primitives.h"
#include "Scene.h"
#include "ScriptedDialogs.h"

namespace {

constexpr int kWidth = 131, kHeight = 97;
constexpr int kStudentChoice = 1, kSolutionChoice = 2, kDifferenceChoice = 3;
constexpr int kSphere = 0, kCylinder = 2, kTeapot = 5;

class DifferenceScene : public Scene {
 public:
  void choose(int choice) { shaderChoice.setValue(choice); }
  void shape(int index) { modelShape.setValue(index); }
  void referenceSphere(bool on) { showReferenceSphere.setValue(on); }
};

using Bytes = std::vector<std::uint8_t>;

// The whole window, three bytes a pixel.
Bytes readWindow() {
  Bytes rgb(size_t(kWidth) * kHeight * 3);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

// The values of every entry point of framebuffer objects that the picture
// uses, so a test can take them away as an old driver would and put them
// back.
struct FramebufferEntryPoints {
  PFNGLGENFRAMEBUFFERSPROC gen = glGenFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC bind = glBindFramebuffer;
  PFNGLBLITFRAMEBUFFERPROC blit = glBlitFramebuffer;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = glGenRenderbuffers;
  void remove() {
    __glewGenFramebuffers = nullptr;
    __glewBindFramebuffer = nullptr;
    __glewBlitFramebuffer = nullptr;
    __glewGenRenderbuffers = nullptr;
  }
  void restore() {
    __glewGenFramebuffers = gen;
    __glewBindFramebuffer = bind;
    __glewBlitFramebuffer = blit;
    __glewGenRenderbuffers = genRenderbuffers;
  }
};

// Attaches the colour texture's second level, which holds no image, so the
// framebuffer object fails its completeness check as it would on a driver
// that cannot draw into it; installed and taken away with the object's
// lifetime.
PFNGLFRAMEBUFFERTEXTURE2DPROC realAttachTexture = nullptr;
void GLAPIENTRY attachEmptyLevel(GLenum target, GLenum attachment, GLenum textureTarget,
                                 GLuint texture, GLint) {
  realAttachTexture(target, attachment, textureTarget, texture, 1);
}
struct IncompleteFramebuffers {
  IncompleteFramebuffers() {
    realAttachTexture = glFramebufferTexture2D;
    __glewFramebufferTexture2D = attachEmptyLevel;
  }
  ~IncompleteFramebuffers() { __glewFramebufferTexture2D = realAttachTexture; }
};

class DifferenceImageGLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = new GlTestWindow(kWidth, kHeight);
    ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }

  void SetUp() override {
    window->make_current();
    saved = drawState();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previousDir = cwd;
    // The shipped student pair and checkers image; the solution comes from
    // the built-in store.
    ASSERT_EQ(chdir(VEXEL_RUN_DIR), 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.2f, 0.4f, 0.6f, 1);
  }
  void TearDown() override {
    drawState() = saved;
    glClearColor(0, 0, 0, 1);
    EXPECT_EQ(chdir(previousDir.c_str()), 0);
  }

  // One frame as the view draws it, in a viewport of w × h from the
  // corner, the camera a little above the shape and far enough back to see
  // the lights.
  Bytes frame(Scene& scene, int choice, bool markers, int w = kWidth, int h = kHeight) {
    static_cast<DifferenceScene&>(scene).choose(choice);
    drawState().showLightCameraMarkers = markers;
    glViewport(0, 0, w, h);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, double(w) / h, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 2, 16, 0, 0, 0, 0, 1, 0);
    if (markers) drawAxesMarker();
    scene.draw();
    return readWindow();
  }

  // The picture the rule makes of the student's frame with the markers and
  // the solution's without, inside the w × h viewport; the clear colour
  // around it.
  Bytes expectedPicture(DifferenceScene& scene, int w = kWidth, int h = kHeight) {
    const Bytes student = frame(scene, kStudentChoice, true, w, h);
    const Bytes solution = frame(scene, kSolutionChoice, false, w, h);
    Bytes picture = solution;  // the clear colour outside the viewport
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          const size_t k = (size_t(y) * kWidth + x) * 3 + c;
          picture[k] = student[k] != solution[k] ? 255 : 0;
        }
    return picture;
  }

  static GlTestWindow* window;
  DrawState saved;
  std::string previousDir;
  ScriptedDialogs dialogs;
};
GlTestWindow* DifferenceImageGLTest::window = nullptr;

int nonBlackPixels(const Bytes& rgb) {
  int count = 0;
  for (size_t k = 0; k < rgb.size(); k += 3) count += rgb[k] || rgb[k + 1] || rgb[k + 2];
  return count;
}

// The shapes with the most to differ (the teapot at High quality), the
// reference sphere beside a frustum at Poor, the default sphere; drawn
// off the screen and, as on a driver without framebuffer objects, in the
// back buffer; frame after frame with the scene's kept buffers.
TEST_F(DifferenceImageGLTest, PictureIsTheByteWiseRuleOnTheFramesTheUserSees) {
  struct Case {
    int shape;
    int quality;
    bool referenceSphere;
    bool framebufferObjects;
  };
  const Case cases[] = {{kSphere, Medium, false, true},
                        {kTeapot, High, false, true},
                        {kCylinder, Poor, true, true},
                        {kTeapot, High, true, false}};
  DifferenceScene scene;
  scene.load();
  ASSERT_TRUE(dialogs.alerts.empty()) << dialogs.alerts.front();
  FramebufferEntryPoints entryPoints;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "shape " << c.shape << ", quality " << c.quality << ", reference sphere "
                 << c.referenceSphere << ", framebuffer objects " << c.framebufferObjects);
    scene.shape(c.shape);
    scene.referenceSphere(c.referenceSphere);
    setQuality(c.quality);
    const Bytes expected = expectedPicture(scene);
    // The markers and the two programs' disagreement both show.
    ASSERT_GT(nonBlackPixels(expected), 200);
    if (!c.framebufferObjects) entryPoints.remove();
    for (int repeat = 0; repeat < 2; ++repeat)
      EXPECT_TRUE(frame(scene, kDifferenceChoice, true) == expected) << "frame " << repeat;
    entryPoints.restore();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// An object that fails its check is not drawn into on a later frame of the
// same size: every frame is the picture, drawn in the back buffer, and
// OpenGL reports no framebuffer error.
TEST_F(DifferenceImageGLTest, AnIncompleteFramebufferObjectIsNeverDrawnInto) {
  DifferenceScene scene;
  scene.load();
  scene.shape(kTeapot);
  const Bytes expected = expectedPicture(scene);
  ASSERT_GT(nonBlackPixels(expected), 200);
  IncompleteFramebuffers incomplete;
  for (int repeat = 0; repeat < 3; ++repeat) {
    EXPECT_TRUE(frame(scene, kDifferenceChoice, true) == expected) << "frame " << repeat;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << repeat;
  }
}

// A viewport smaller than the window, then the whole window again: the
// kept buffers follow the view's size, and around the picture is the
// clear colour, as a clear before it would leave. The state the picture
// borrows is given back.
TEST_F(DifferenceImageGLTest, FollowsTheViewsSizeAndGivesBackItsState) {
  DifferenceScene scene;
  scene.load();
  scene.shape(kTeapot);
  const int sizes[][2] = {{kWidth, kHeight}, {70, 41}, {kWidth, kHeight}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    const Bytes expected = expectedPicture(scene, w, h);
    EXPECT_TRUE(frame(scene, kDifferenceChoice, true, w, h) == expected) << w << " x " << h;
  }
  GLint readFramebuffer, drawFramebuffer, texture, renderbuffer;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
  EXPECT_EQ(readFramebuffer, 0);
  EXPECT_EQ(drawFramebuffer, 0);
  EXPECT_EQ(texture, 0);
  EXPECT_EQ(renderbuffer, 0);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
