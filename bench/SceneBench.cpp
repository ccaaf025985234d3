// Frame time of the real scene at the view's size (550 × 600) with the
// program's camera, for each of the eighteen shader choices on the default
// sphere, as a ratio to a bare loop that draws the same geometry (the
// toolkit's sphere at the same tessellation and the floor quad) with the
// same program in the same run. "Shader Difference" is also given as a
// ratio to the single-pass "Student Shader" frame (on the default sphere,
// at High quality, and with the teapot), and its peak memory over 500
// frames. Every ratio is the median of alternating blocks (BlockRatio.h). Run from the run folder
// (scripts/bench.sh does): the student pair comes from there, every other shader from the built-in
// store.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BlockRatio.h"
#include "Camera.h"
#include "Dialogs.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "Scene.h"
// The toolkit's solid shapes, after GLEW.
#include <FL/glut.H>

namespace {

constexpr int kWidth = 550, kHeight = 600;
constexpr int kChoices = 18;
constexpr int kStudentChoice = 1, kDifferenceChoice = 3;

// Program index per choice; -1 for the fixed-function pipeline. The
// difference frame's baseline is its second (solution) pass.
const int kProgramOf[kChoices] = {-1, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11, 12, 13, 13};

class BenchScene : public Scene {
 public:
  GLuint program(int i) const { return programs[i].programName(); }
  void choose(int choice) { shaderChoice.setValue(choice); }
  void shape(int index) { modelShape.setValue(index); }
  GLuint checkers() const { return texture.getTextureName(); }
};

struct Bench {
  GlTestWindow* window;
  Camera* camera;
  BenchScene* scene;
};

Bench& bench() {
  static Bench b = [] {
    dialogHandlers().alert = [](const char* message) {
      std::fprintf(stderr, "alert: %s\n", message);
    };
    Bench made{new GlTestWindow(kWidth, kHeight), new Camera(kWidth, kHeight), new BenchScene};
    made.window->make_current();
    if (glewInit() != GLEW_OK) std::fprintf(stderr, "GLEW failed\n");
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    try {
      made.scene->load();
    } catch (...) {
      std::fprintf(stderr, "the scene did not load completely; timing what did load\n");
    }
    return made;
  }();
  return b;
}

// What the view does before the model draws.
void beginFrame() {
  Bench& b = bench();
  b.camera->setViewport(kWidth, kHeight);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  b.camera->applyProjection();
  b.camera->applyView();
}

void sceneFrame() {
  beginFrame();
  bench().scene->draw();
}

// The same sphere and floor with the same program, and nothing else; a
// program samples the checkers texture the scene binds, so it is bound
// here too (the fixed pipeline's "None" draws untextured in the scene).
GLuint bareProgram = 0;
GLuint bareTexture = 0;
void bareFrame() {
  beginFrame();
  if (bareProgram != 0) glBindTexture(GL_TEXTURE_2D, bareTexture);
  glUseProgram(bareProgram);
  glPushMatrix();
  glRotatef(-90, 1, 0, 0);
  glutSolidSphere(1.0, 20, 20);
  glPopMatrix();
  glBegin(GL_QUADS);
  glNormal3f(0, 1, 0);
  glTexCoord2f(0, 1);
  glVertex3f(-10, -2, -10);
  glTexCoord2f(1, 1);
  glVertex3f(10, -2, -10);
  glTexCoord2f(1, 0);
  glVertex3f(10, -2, 10);
  glTexCoord2f(0, 0);
  glVertex3f(-10, -2, 10);
  glEnd();
  glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

double frameMs(void (*frame)()) {
  auto start = std::chrono::steady_clock::now();
  frame();
  glFinish();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

constexpr int kRuns = 14;  // frames per block
// The difference figures, the ones nearest their target: blocks half as
// long, twice as many.
constexpr int kDifferenceRuns = 7;
constexpr int kDifferenceBlocks = 2 * kBlocks + 1;

// A scene frame against a baseline frame, in alternating blocks, so both
// see the same machine load.
void BM_ShaderChoice(benchmark::State& state) {
  Bench& b = bench();
  b.window->make_current();
  setQuality(Medium);
  const int choice = static_cast<int>(state.range(0));
  const int program = kProgramOf[choice];
  bareProgram = program < 0 ? 0 : b.scene->program(program);
  bareTexture = b.scene->checkers();
  b.scene->choose(choice);
  BlockRatio r;
  for (auto _ : state)
    r = alternatingBlocks(
        kRuns, [] { return frameMs(sceneFrame); }, [] { return frameMs(bareFrame); });
  state.counters["median_ms"] = r.a;
  state.counters["bare_ms"] = r.b;
  state.counters["ratio"] = r.median;
  state.counters["loaded"] = program < 0 || b.scene->program(program) != 0;
  // The difference frame is two passes, two read-backs and one copy of
  // pixels against the bare loop's single pass.
  const std::string name = "scene_choice_" + std::to_string(choice) + "_vs_bare_loop";
  printResult(name.c_str(), r, choice == kDifferenceChoice ? "<=2.50" : "<=1.10");
}

// The difference frame against the one-pass student frame: two passes,
// two read-backs, the comparison and one copy of pixels (target: at most
// 2.2 times). The shape and quality per figure: the default sphere at
// Medium, the sphere at High, and the teapot, the heaviest shapes.
void BM_DifferenceOverStudent(benchmark::State& state) {
  Bench& b = bench();
  b.window->make_current();
  struct Figure {
    const char* name;
    int shape;
    int quality;
  };
  const Figure figures[] = {{"difference_vs_student_frame", 0, Medium},
                            {"difference_vs_student_frame_high", 0, High},
                            {"difference_vs_student_frame_teapot", 5, Medium}};
  const Figure& f = figures[state.range(0)];
  setQuality(f.quality);
  b.scene->shape(f.shape);
  BlockRatio r;
  for (auto _ : state)
    r = alternatingBlocks(
        kDifferenceRuns,
        [&b] {
          b.scene->choose(kDifferenceChoice);
          return frameMs(sceneFrame);
        },
        [&b] {
          b.scene->choose(kStudentChoice);
          return frameMs(sceneFrame);
        },
        kDifferenceBlocks);
  b.scene->shape(0);
  setQuality(Medium);
  state.counters["median_ms"] = r.a;
  state.counters["student_ms"] = r.b;
  state.counters["ratio"] = r.median;
  printResult(f.name, r, "<=2.20");
}

long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The frames are kept between frames, sized to the view: after a warm-up,
// the peak resident size over 500 more difference frames must not grow.
void BM_DifferencePeakMemory(benchmark::State& state) {
  Bench& b = bench();
  b.window->make_current();
  b.scene->choose(kDifferenceChoice);
  for (int i = 0; i < 50; ++i) frameMs(sceneFrame);
  // Three windows of 500 frames, each against the peak before it. A leak
  // raises the peak in every window; the driver's and the allocator's pools
  // settle now and then, in one window, by a step that a median of three
  // ignores.
  std::vector<double> windows;
  long grown = 0;
  for (auto _ : state) {
    for (int window = 0; window < 3; ++window) {
      const long before = peakRssKb();
      for (int i = 0; i < 500; ++i) frameMs(sceneFrame);
      const long after = peakRssKb();
      windows.push_back(static_cast<double>(after) / before);
      grown = std::max(grown, after - before);
    }
  }
  BlockRatio r;
  r.median = medianOf(windows);
  r.lowest = *std::min_element(windows.begin(), windows.end());
  r.highest = *std::max_element(windows.begin(), windows.end());
  state.counters["peak_rss_kb"] = static_cast<double>(peakRssKb());
  state.counters["largest_growth_kb"] = static_cast<double>(grown);
  printResult("difference_peak_rss_after_vs_before", r, "<=1.0005", 4);
  if (r.median > 1.0005) state.SkipWithError("peak resident size grew over 500 difference frames");
}

BENCHMARK(BM_ShaderChoice)
    ->DenseRange(0, kChoices - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DifferenceOverStudent)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DifferencePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
