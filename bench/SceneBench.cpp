// Frame time of the real scene at the view's size (550 × 600) with the
// program's camera, for each of the eighteen shader choices on the default
// sphere, as a ratio to a bare loop that draws the same geometry (the
// toolkit's sphere at the same tessellation and the floor quad) with the
// same program in the same run. "Shader Difference" is also given as a
// ratio to the single-pass "Student Shader" frame, and its peak memory over
// 500 frames. Run from the run folder (scripts/bench.sh does): the student
// pair comes from there, every other shader from the built-in store.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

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

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Alternates a scene frame and a baseline frame, so both see the same
// machine load.
void BM_ShaderChoice(benchmark::State& state) {
  Bench& b = bench();
  b.window->make_current();
  setQuality(Medium);
  const int choice = static_cast<int>(state.range(0));
  const int program = kProgramOf[choice];
  bareProgram = program < 0 ? 0 : b.scene->program(program);
  bareTexture = b.scene->checkers();
  std::vector<double> sceneMs, bareMs;
  for (auto _ : state) {
    b.scene->choose(choice);
    double ms = frameMs(sceneFrame);
    sceneMs.push_back(ms);
    bareMs.push_back(frameMs(bareFrame));
    state.SetIterationTime(ms / 1000);
  }
  double s = median(sceneMs), bare = median(bareMs);
  state.counters["median_ms"] = s;
  state.counters["bare_ms"] = bare;
  state.counters["ratio"] = s / bare;
  state.counters["loaded"] = program < 0 || b.scene->program(program) != 0;
  // The difference frame is two passes, two read-backs and one draw of
  // pixels against the bare loop's single pass.
  printf("RESULT scene_choice_%d_vs_bare_loop %.3f %s\n", choice, s / bare,
         choice == kDifferenceChoice ? "<=2.50" : "<=1.10");
}

// The difference frame against the one-pass student frame: two passes, two
// read-backs and one draw of pixels (target: at most 2.5 times).
void BM_DifferenceOverStudent(benchmark::State& state) {
  Bench& b = bench();
  b.window->make_current();
  setQuality(Medium);
  std::vector<double> differenceMs, studentMs;
  for (auto _ : state) {
    b.scene->choose(kDifferenceChoice);
    double ms = frameMs(sceneFrame);
    differenceMs.push_back(ms);
    b.scene->choose(kStudentChoice);
    studentMs.push_back(frameMs(sceneFrame));
    state.SetIterationTime(ms / 1000);
  }
  double d = median(differenceMs), s = median(studentMs);
  state.counters["median_ms"] = d;
  state.counters["student_ms"] = s;
  state.counters["ratio"] = d / s;
  printf("RESULT difference_vs_student_frame %.3f <=2.50\n", d / s);
}

long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The two w × h × 3 buffers are freed every frame: after a warm-up, 500
// more difference frames must not raise the peak resident size.
void BM_DifferencePeakMemory(benchmark::State& state) {
  Bench& b = bench();
  b.window->make_current();
  b.scene->choose(kDifferenceChoice);
  for (int i = 0; i < 50; ++i) frameMs(sceneFrame);
  long before = peakRssKb();
  for (auto _ : state) {
    for (int i = 0; i < 500; ++i) frameMs(sceneFrame);
  }
  long after = peakRssKb();
  state.counters["peak_rss_kb"] = after;
  state.counters["growth_kb"] = after - before;
  printf("RESULT difference_peak_rss_after_vs_before %.4f <=1.0005\n",
         static_cast<double>(after) / before);
  if (after > before + 64)
    state.SkipWithError("peak resident size grew over 500 difference frames");
}

BENCHMARK(BM_ShaderChoice)
    ->DenseRange(0, kChoices - 1)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DifferenceOverStudent)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DifferencePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
