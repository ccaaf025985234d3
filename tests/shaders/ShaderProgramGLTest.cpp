#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlTestWindow.h"
#include "ScriptedDialogs.h"
#include "ShaderProgram.h"
#include "vault.h"

namespace {
const char* kVert = "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
const char* kFrag = "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
// A missing semicolon.
const char* kBrokenFrag = "#version 120\nvoid main() { gl_FragColor = vec4(1.0) }\n";
const char* kBrokenVert = "#version 120\nvoid main() { gl_Position = ftransform() }\n";
// Compiles, but a program needs a main in its vertex stage to link.
const char* kVertWithoutMain = "#version 120\nvec4 unused() { return vec4(0.0); }\n";

std::string shaderLog(GLuint shader) {
  GLint n = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &n);
  std::string log(n, '\0');
  GLsizei written = 0;
  if (n > 0) glGetShaderInfoLog(shader, n, &written, &log[0]);
  return log.substr(0, written);
}

// The driver's own compile log for `source`, fetched independently of the
// code under test.
std::string driverCompileLog(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  std::string log = shaderLog(shader);
  glDeleteShader(shader);
  return log;
}

std::string driverLinkLog(const char* vert, const char* frag) {
  GLuint program = glCreateProgram();
  GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
  const char* sources[2] = {vert, frag};
  for (int i = 0; i < 2; ++i) {
    glShaderSource(shaders[i], 1, &sources[i], nullptr);
    glCompileShader(shaders[i]);
    glAttachShader(program, shaders[i]);
  }
  glLinkProgram(program);
  GLint n = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &n);
  std::string log(n, '\0');
  GLsizei written = 0;
  if (n > 0) glGetProgramInfoLog(program, n, &written, &log[0]);
  for (GLuint s : shaders) glDeleteShader(s);
  glDeleteProgram(program);
  return log.substr(0, written);
}

// Program and shader objects alive in the context (they share one name space).
int liveShaderObjects() {
  int count = 0;
  for (GLuint name = 1; name < 20000; ++name)
    if (glIsProgram(name) || glIsShader(name)) ++count;
  return count;
}

class ShaderProgramGLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = new GlTestWindow(64, 64);
    ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }

  // Every test runs in a fresh, empty working directory: that is where the
  // programs look for their files.
  void SetUp() override {
    window->make_current();
    char pattern[] = "/tmp/shaderprogram-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previousDir = cwd;
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    glUseProgram(0);
    EXPECT_EQ(chdir(previousDir.c_str()), 0);
    std::filesystem::remove_all(dir);
  }

  void write(const char* name, const char* text) { std::ofstream(name) << text; }

  static GlTestWindow* window;
  std::string dir, previousDir;
  ScriptedDialogs dialogs;
};
GlTestWindow* ShaderProgramGLTest::window = nullptr;

TEST_F(ShaderProgramGLTest, BuildsThePairFromTheWorkingDirectoryAndDrawsWithIt) {
  write("shader.vert", kVert);
  write("shader.frag", kFrag);
  ShaderProgram program("shader.vert", "shader.frag");
  EXPECT_EQ(program.programName(), 0u);

  program.load();
  EXPECT_TRUE(dialogs.alerts.empty());
  ASSERT_NE(program.programName(), 0u);
  GLint linked = GL_FALSE, attached = 0;
  glGetProgramiv(program.programName(), GL_LINK_STATUS, &linked);
  glGetProgramiv(program.programName(), GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(linked, GL_TRUE);
  EXPECT_EQ(attached, 2);

  // A green quad through the fixed pipeline would stay green: red proves the
  // program's fragment stage ran.
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  program.use();
  glColor3f(0, 1, 0);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  unsigned char rgb[3] = {};
  glReadPixels(32, 32, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 0);
}

// What several Windows editors save: a byte-order mark before "#version".
// The file is compiled as it is, and the compiler rejects the mark.
TEST_F(ShaderProgramGLTest, ASourceSavedWithAByteOrderMarkGetsTheCompileAlert) {
  const std::string frag = std::string("\xEF\xBB\xBF") + kFrag;
  write("shader.vert", kVert);
  write("shader.frag", frag.c_str());
  ShaderProgram program("shader.vert", "shader.frag");
  EXPECT_THROW(program.load(), bool);
  const std::string log = driverCompileLog(GL_FRAGMENT_SHADER, frag.c_str());
  ASSERT_FALSE(log.empty());
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0], "Failed to compile shader shader.frag:\n" + log);
  EXPECT_EQ(program.programName(), 0u);
}

TEST_F(ShaderProgramGLTest, CompileErrorShowsTheFileAndTheDriverLogAndLeavesNoProgram) {
  write("shader.vert", kVert);
  write("shader.frag", kBrokenFrag);
  ShaderProgram program("shader.vert", "shader.frag");

  EXPECT_THROW(program.load(), bool);
  std::string log = driverCompileLog(GL_FRAGMENT_SHADER, kBrokenFrag);
  ASSERT_FALSE(log.empty());
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0], "Failed to compile shader shader.frag:\n" + log);
  EXPECT_EQ(program.programName(), 0u);
  EXPECT_EQ(program.failure(), "shader.frag did not compile");

  // Using the failed program falls back to the fixed-function pipeline.
  program.use();
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
}

TEST_F(ShaderProgramGLTest, AFailingVertexStageNeverTriesTheFragmentStage) {
  // The fragment file is missing too: trying it would add a second alert.
  write("shader.vert", kBrokenVert);
  ShaderProgram program("shader.vert", "shader.frag");

  EXPECT_THROW(program.load(), bool);
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0], "Failed to compile shader shader.vert:\n" +
                                   driverCompileLog(GL_VERTEX_SHADER, kBrokenVert));
  EXPECT_EQ(program.programName(), 0u);
  EXPECT_EQ(program.failure(), "shader.vert did not compile");
}

TEST_F(ShaderProgramGLTest, LinkErrorShowsTheDriverLogAndLeavesNoProgram) {
  write("shader.vert", kVertWithoutMain);
  write("shader.frag", kFrag);
  ShaderProgram program("shader.vert", "shader.frag");

  EXPECT_THROW(program.load(), bool);
  std::string log = driverLinkLog(kVertWithoutMain, kFrag);
  ASSERT_FALSE(log.empty());
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0], "Failed to link the shader:\n" + log);
  EXPECT_EQ(program.programName(), 0u);
  EXPECT_EQ(program.failure(), "shader.vert and shader.frag did not link");
  // A load that goes through forgets the failure.
  write("shader.vert", kVert);
  program.load();
  EXPECT_EQ(program.failure(), "");
}

TEST_F(ShaderProgramGLTest, AFileNeitherOnDiskNorInTheVaultCannotBeRead) {
  write("shader.vert", kVert);
  write("shader.frag", kFrag);
  // Absent everywhere; and names that differ from real files and from the
  // vault's names only in letter case, which must not match either.
  for (const char* name : {"absent.frag", "Shader.frag", "SHADER.FRAG"}) {
    SCOPED_TRACE(name);
    dialogs.alerts.clear();
    ShaderProgram program("shader.vert", name);
    EXPECT_THROW(program.load(), bool);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0], std::string("Could not read source code for shader ") + name);
    EXPECT_EQ(program.programName(), 0u);
    EXPECT_EQ(program.failure(), std::string(name) + " could not be read");
  }
}

TEST_F(ShaderProgramGLTest, AFileThatExistsButCannotBeReadIsAnErrorNotAFallBack) {
  // A directory exists under the name but holds no text; the vault is not asked.
  write("shader.vert", kVert);
  std::filesystem::create_directory("shader.frag");
  ShaderProgram program("shader.vert", "shader.frag");
  EXPECT_THROW(program.load(), bool);
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0], "Failed to open file shader.frag");
  EXPECT_EQ(program.programName(), 0u);
  EXPECT_EQ(program.failure(), "shader.frag could not be read");
}

TEST_F(ShaderProgramGLTest, ReloadDeletesTheOldProgramBeforeBuildingAgain) {
  write("shader.vert", kVert);
  write("shader.frag", kFrag);
  ShaderProgram program("shader.vert", "shader.frag");
  program.load();
  GLuint old = program.programName();
  GLuint oldShaders[2] = {};
  GLsizei count = 0;
  glGetAttachedShaders(old, 2, &count, oldShaders);
  ASSERT_EQ(count, 2);

  // The user breaks the file and reloads: nothing of the old program may
  // survive to be drawn with.
  write("shader.frag", kBrokenFrag);
  EXPECT_THROW(program.load(), bool);
  EXPECT_EQ(program.programName(), 0u);
  EXPECT_FALSE(glIsProgram(old));
  EXPECT_FALSE(glIsShader(oldShaders[0]));
  EXPECT_FALSE(glIsShader(oldShaders[1]));

  // Fixed again, the next reload works.
  write("shader.frag", kFrag);
  dialogs.alerts.clear();
  program.load();
  EXPECT_NE(program.programName(), 0u);
  EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(ShaderProgramGLTest, NoObjectOutlivesLoadAndUnloadCycles) {
  write("good.vert", kVert);
  write("good.frag", kFrag);
  write("broken.frag", kBrokenFrag);
  write("nomain.vert", kVertWithoutMain);
  int before = liveShaderObjects();

  ShaderProgram good("good.vert", "good.frag");
  ShaderProgram compileFails("good.vert", "broken.frag");
  ShaderProgram linkFails("nomain.vert", "good.frag");
  ShaderProgram readFails("good.vert", "absent.frag");
  for (int i = 0; i < 100; ++i) {
    good.load();
    good.load();  // a reload over a loaded program
    for (ShaderProgram* failing : {&compileFails, &linkFails, &readFails})
      EXPECT_THROW(failing->load(), bool);
    good.unload();
    {
      ShaderProgram scoped("good.vert", "good.frag");
      scoped.load();
    }  // the destructor unloads
  }
  EXPECT_EQ(liveShaderObjects(), before);
}

// Needs the vault's store to hold the student pair; skipped otherwise.
TEST_F(ShaderProgramGLTest, AMissingFileComesFromTheVaultAndAFileOnDiskWins) {
  if (findEntry("shader.vert") < 0 || findEntry("shader.frag") < 0)
    GTEST_SKIP() << "the vault holds no student shader pair";
  ShaderProgram program("shader.vert", "shader.frag");
  program.load();
  EXPECT_TRUE(dialogs.alerts.empty());
  EXPECT_NE(program.programName(), 0u);

  // Only the fragment file on disk, broken: it is used, not the vault's copy.
  write("shader.frag", kBrokenFrag);
  EXPECT_THROW(program.load(), bool);
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].rfind("Failed to compile shader shader.frag:\n", 0), 0u);
}

// In vault-building mode every text a program compiles is recorded, whether
// it came from disk or from the vault.
TEST_F(ShaderProgramGLTest, EveryObtainedTextIsRecordedForTheVault) {
  startVaultRecording();
  if (!vaultRecordingActive()) GTEST_SKIP() << "no vault recording in this build";
  write("recorded.vert", kVert);
  write("recorded.frag", kFrag);
  ShaderProgram program("recorded.vert", "recorded.frag");
  program.load();
  writeVaultSource();

  std::ifstream generated("shaders.cpp");
  std::string text((std::istreambuf_iterator<char>(generated)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"recorded.frag\""), std::string::npos);
  EXPECT_NE(text.find("\"recorded.vert\""), std::string::npos);
}
}  // namespace
