// Frame time of each shipped GLSL program at the view's default size (550 x
// 600) on a 64 x 64 sphere, as a ratio to the plain per-pixel Blinn-Phong
// program ("sample_shader"), measured in alternating blocks in the same
// run.
#include <GL/glew.h>
// glew.h must come before the other GL headers.
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BlockRatio.h"
#include "GlTestWindow.h"
#include "ShaderProgram.h"
#include "Texture2D.h"

namespace {

namespace fs = std::filesystem;

const char* const kPrograms[] = {"sample_shader",
                                 "shader",
                                 "sample_texture",
                                 "sample_spotlight",
                                 "sample_cartoon",
                                 "sample_ashikhmin",
                                 "sample_ward",
                                 "sample_schlick",
                                 "sample_diffraction",
                                 "sample_cook_torrance",
                                 "sample_environment_mapping",
                                 "sample_texture_mipmap",
                                 "sample_stencil",
                                 "sample_perlin"};
constexpr int kCount = sizeof kPrograms / sizeof kPrograms[0];

struct Bench {
  GlTestWindow* window;
  std::vector<std::string> names;
  std::vector<std::unique_ptr<ShaderProgram>> programs;
  std::unique_ptr<Texture2D> checkers;
  GLuint cube = 0;
};

// The programs are read from a temporary copy of their sources, where
// ShaderProgram looks for them.
Bench& bench() {
  // The Bench is built once, on the first call, and never freed, so its window, programs and
  // textures last for the whole run; glewInit runs only after the window exists.
  static Bench* b = [] {
    auto* b = new Bench;
    b->window = new GlTestWindow(550, 600);
    glewInit();
    fs::path top = VEXEL_SOURCE_DIR;
    char pattern[] = "/tmp/glsl-bench-XXXXXX";
    fs::path folder = mkdtemp(pattern);
    for (const auto& entry : fs::directory_iterator(top / "shaders" / "glsl"))
      fs::copy_file(entry.path(), folder / entry.path().filename());
    for (const char* name : {"shader.vert", "shader.frag", "checkers.png"})
      fs::copy_file(top / "run" / name, folder / name);
    // The programs and the texture are then loaded by bare file names, which resolve only inside
    // the copied folder.
    if (chdir(folder.c_str()) != 0) std::abort();
    // Reserving every name up front keeps the vector from growing, so the pointer `vert` taken at
    // 207 stays valid after the ".frag" name is pushed.
    b->names.reserve(2 * kCount);
    for (const char* name : kPrograms) {
      b->names.push_back(std::string(name) + ".vert");
      const char* vert = b->names.back().c_str();
      b->names.push_back(std::string(name) + ".frag");
      b->programs.push_back(std::make_unique<ShaderProgram>(vert, b->names.back().c_str()));
      b->programs.back()->load();
    }
    b->checkers = std::make_unique<Texture2D>("checkers.png", GL_MODULATE);
    b->checkers->load();
    buildCubeMap(b->cube);
    return b;
  }();
  return *b;
}

// An unknown name gives location -1, which glUniform1f ignores, so each program takes only the
// controls it declares.
void setFloat(GLuint program, const char* name, float v) {
  glUniform1f(glGetUniformLocation(program, name), v);
}

// One frame as the scene draws it: three lights, the material, the texture
// (the cube map for the environment program), the program with the
// defaults of its controls, and the sphere.
double frameMs(int index) {
  Bench& b = bench();
  // The clock starts after bench(), so building the programs on the first call is never part of a
  // frame's time.
  auto start = std::chrono::steady_clock::now();
  glViewport(0, 0, 550, 600);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(30, 550.0 / 600, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 1.2, 4, 0, 0, 0, 0, 1, 0);
  // The first light has w = 0 and is directional; the other two are positional.
  const float lightPositions[3][4] = {{5, 5, 5, 0}, {-5, 5, 5, 1}, {0, 5, 5, 1}};
  const float colour[4] = {0.8f, 0.6f, 0.5f, 1};
  glEnable(GL_LIGHTING);
  for (int i = 0; i < 3; ++i) {
    glEnable(GL_LIGHT0 + i);
    glLightfv(GL_LIGHT0 + i, GL_POSITION, lightPositions[i]);
    glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0 + i, GL_SPECULAR, colour);
  }
  b.checkers->use();
  // The cube map sits on its own target beside the checkers texture, so this program sees both.
  if (std::string(kPrograms[index]) == "sample_environment_mapping")
    glBindTexture(GL_TEXTURE_CUBE_MAP, b.cube);
  b.programs[index]->use();
  GLuint p = b.programs[index]->programName();
  setFloat(p, "brightness", 1);
  setFloat(p, "border_thickness", 0.3f);
  setFloat(p, "anisoX", 2);
  setFloat(p, "anisoY", 0.1f);
  setFloat(p, "lightScaleFactor", 1);
  setFloat(p, "indexOfRefraction1", 10);
  setFloat(p, "indexOfRefraction2", 10);
  setFloat(p, "diffRed", 1);
  setFloat(p, "diffGreen", 1);
  setFloat(p, "diffBlue", 1);
  setFloat(p, "beckmann_m", 0.3f);
  setFloat(p, "interpolation", 0.5f);
  setFloat(p, "programTime", 2);
  // gluSphere builds its poles along z, and this turn stands them along y.
  glRotatef(-90, 1, 0, 0);
  // A quadric is made and freed inside every timed frame, for the baseline as well as the measured
  // program.
  GLUquadric* sphere = gluNewQuadric();
  gluQuadricTexture(sphere, GL_TRUE);
  gluSphere(sphere, 1.0, 64, 64);
  gluDeleteQuadric(sphere);
  glUseProgram(0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // glFinish makes the time cover the finished drawing rather than just the queued commands.
  glFinish();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_Program(benchmark::State& state) {
  int index = static_cast<int>(state.range(0));
  bench().window->make_current();
  BlockRatio r;
  // With one iteration the loop runs once, and alternatingBlocks does the repeating: 14 frames per
  // block, with the measured program first and sample_shader (index 0) second. Index 0 therefore
  // sets sample_shader against itself, with a ratio near 1.
  for (auto _ : state)
    r = alternatingBlocks(
        14, [index] { return frameMs(index); }, [] { return frameMs(0); });
  state.SetLabel(kPrograms[index]);
  // r.a belongs to the first lambda (this program) and r.b to the second (the baseline).
  state.counters["median_ms"] = r.a;
  state.counters["sample_shader_ms"] = r.b;
  state.counters["ratio"] = r.median;
  const std::string name = std::string("glsl_") + kPrograms[index] + "_vs_sample_shader";
  printResult(name.c_str(), r, "<=3.00");
}
// DenseRange registers one benchmark for each index from 0 to 13, in the order of kPrograms.
BENCHMARK(BM_Program)->DenseRange(0, kCount - 1)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
