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
#include <vector>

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

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Alternates one primitive frame and one baseline frame, so both see the
// same machine load; reports the median of each and their ratio.
void run(benchmark::State& state, const char* shape, void (*primitive)(int), void (*baseline)(int),
         int n) {
  window().make_current();
  setQuality(static_cast<int>(state.range(0)));
  std::vector<double> primitiveMs, baselineMs;
  for (auto _ : state) {
    double ms = frameMs(primitive, n);
    primitiveMs.push_back(ms);
    baselineMs.push_back(frameMs(baseline, n));
    state.SetIterationTime(ms / 1000);
  }
  double p = median(primitiveMs), b = median(baselineMs);
  state.counters["median_ms"] = p;
  state.counters["bare_ms"] = b;
  state.counters["ratio"] = p / b;
  const char* quality[] = {"high", "medium", "low", "poor"};
  printf("RESULT %s_%s_vs_bare_loop %.3f <=1.10\n", shape, quality[state.range(0)], p / b);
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
BENCHMARK(BM_Cylinder)
    ->DenseRange(0, 3)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sphere)->DenseRange(0, 3)->Iterations(300)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
