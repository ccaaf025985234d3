// Every shipped shader source must build on any OpenGL 2.x driver, not only
// on the one the tests run on: an offline desktop GLSL front end checks each
// file at the version it declares (1.10 or 1.20).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kPrograms[] = {"sample_shader",         "sample_texture",
                                 "sample_spotlight",      "sample_cartoon",
                                 "sample_ashikhmin",      "sample_ward",
                                 "sample_schlick",        "sample_diffraction",
                                 "sample_cook_torrance",  "sample_environment_mapping",
                                 "sample_texture_mipmap", "sample_stencil",
                                 "sample_perlin"};

std::string run(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    status = -1;
    return output;
  }
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  status = pclose(pipe);
  return output;
}

void expectValid(const fs::path& file) {
  SCOPED_TRACE(file.string());
  std::ifstream in(file);
  ASSERT_TRUE(in) << "missing";
  std::string first;
  std::getline(in, first);
  EXPECT_TRUE(first == "#version 110" || first == "#version 120") << first;
  int status = 0;
  std::string log = run("glslangValidator '" + file.string() + "'", status);
  EXPECT_EQ(status, 0) << log;
}

TEST(GlslSourcesTest, EverySourceIsDesktopGlsl110Or120) {
  int status = 0;
  run("glslangValidator --version", status);
  ASSERT_EQ(status, 0) << "glslangValidator (Debian package glslang-tools) is needed";
  for (const char* program : kPrograms)
    for (const char* stage : {".vert", ".frag"})
      expectValid(fs::path(VEXEL_GLSL_DIR) / (std::string(program) + stage));
  // The student pair ships in the run folder.
  expectValid(fs::path(VEXEL_RUN_DIR) / "shader.vert");
  expectValid(fs::path(VEXEL_RUN_DIR) / "shader.frag");
}

TEST(GlslSourcesTest, TheValidatorRejectsWhatAnOpenGl2DriverWouldReject) {
  // The check above is only worth something if the front end holds a 1.20
  // text to 1.20: `in` variables and texture() came with GLSL 1.30.
  fs::path file = fs::temp_directory_path() / "glsl-sources-test-too-new.frag";
  std::ofstream(file) << "#version 120\nin vec2 uv;\nuniform sampler2D t;\n"
                         "void main() { gl_FragColor = texture(t, uv); }\n";
  int status = 0;
  run("glslangValidator '" + file.string() + "'", status);
  EXPECT_NE(status, 0);
  fs::remove(file);
}

}  // namespace
