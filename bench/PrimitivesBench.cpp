// Frame time of the toolkit's cylinder and sphere at each quality level, as
// a ratio to a bare immediate-mode loop that sends the same tessellation
// (same vertices, normals and texture coordinates) in the same run. The
// sphere's baseline sends both of its surfaces, since the sphere draws its
// quad strips and GLU's sphere on top of each other.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BlockRatio.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "Primitives.h"

namespace {

constexpr int kSize = 256;
constexpr double kPi = 3.14159265358979;

GlTestWindow& window() {
  static GlTestWindow* w = new GlTestWindow(kSize, kSize);
  return *w;
}

int cylinderDivisions(int quality) {
  const int n[] = {32, 20, 12, 8};
  return n[quality];
}
int sphereDivisions(int quality) {
  const int n[] = {128, 32, 16, 8};
  return n[quality];
}

// A lit frame looking at the origin from a little above, the shape filling
// most of the view.
void beginFrame() {
  glViewport(0, 0, kSize, kSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -2, 2, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(-60, 1, 0, 0);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// n quad strips of n quads around the z axis, radius and height per ring.
void bareRings(int rings, int n, double (*radius)(double t), double (*z)(double t)) {
  for (int i = 0; i < rings; ++i) {
    glBegin(GL_QUAD_STRIP);
    for (int j = 0; j <= n; ++j) {
      double a = 2 * kPi * j / n;
      for (int k = 1; k >= 0; --k) {
        double t = static_cast<double>(i + k) / rings;
        double r = radius(t);
        glNormal3d(std::sin(a), std::cos(a), 0);
        glTexCoord2d(static_cast<double>(j) / n, t);
        glVertex3d(r * std::sin(a), r * std::cos(a), z(t));
      }
    }
    glEnd();
  }
}

void bareCylinder(int n) {
  bareRings(
      n, n, [](double t) { return 1.0 - 0.3 * t; }, [](double t) { return 1.5 * t; });
  bareRings(
      n, n, [](double t) { return 1.0 * t; }, [](double) { return 0.0; });
  bareRings(
      n, n, [](double t) { return 0.7 * t; }, [](double) { return 1.5; });
}

void bareSphere(int n) {
  auto radius = [](double t) { return std::sin(kPi * t); };
  auto z = [](double t) { return -std::cos(kPi * t); };
  bareRings(n / 2, n, radius, z);
  bareRings(n, n, radius, z);
}

double frameMs(void (*draw)(int), int n) {
  beginFrame();
  auto start = std::chrono::steady_clock::now();
  draw(n);
  glFinish();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Primitive frames and baseline frames in alternating blocks, so both see
// the same machine load; reports the median of the blocks' ratios.
void run(benchmark::State& state, const char* shape, void (*primitive)(int), void (*baseline)(int),
         int n) {
  window().make_current();
  setQuality(static_cast<int>(state.range(0)));
  BlockRatio r;
  for (auto _ : state)
    r = alternatingBlocks(
        20, [&] { return frameMs(primitive, n); }, [&] { return frameMs(baseline, n); });
  state.counters["median_ms"] = r.a;
  state.counters["bare_ms"] = r.b;
  state.counters["ratio"] = r.median;
  const char* quality[] = {"high", "medium", "low", "poor"};
  const std::string name = std::string(shape) + "_" + quality[state.range(0)] + "_vs_bare_loop";
  printResult(name.c_str(), r, "<=1.10");
}

void BM_Cylinder(benchmark::State& state) {
  run(
      state, "cylinder", [](int) { drawCylinder(1.5, 1.0, 0.7); }, bareCylinder,
      cylinderDivisions(static_cast<int>(state.range(0))));
}

void BM_Sphere(benchmark::State& state) {
  run(
      state, "sphere", [](int) { drawSphere(1.0); }, bareSphere,
      sphereDivisions(static_cast<int>(state.range(0))));
}

// Quality levels High (0) to Poor (3).
BENCHMARK(BM_Cylinder)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sphere)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
