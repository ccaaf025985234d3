// The "Revolution" shape at High quality for a 2,000-point curve (129 rings
// of 2,000 vertices, rebuilt every frame), as a ratio to drawing the same
// mesh prebuilt; and its polymesh record, as a ratio to a plain loop of
// fprintf calls producing the same bytes. Each pair is measured in
// alternating blocks in one run, so both sides see the same machine load.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BlockRatio.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "RayFile.h"
#include "Revolution.h"
#include "RevolutionMesh.h"

namespace {

constexpr int kSize = 256;
constexpr int kPoints = 2000;

// Created on first use and never deleted, so its GL context stays alive for the rest of the run.
GlTestWindow& window() {
  static GlTestWindow* w = new GlTestWindow(kSize, kSize);
  return *w;
}

// A vase-like profile from the lip down to the base, at positive x.
std::vector<CurvePoint> denseProfile() {
  std::vector<CurvePoint> curve;
  for (int j = 0; j < kPoints; ++j) {
    // t runs from 0 at the first point to exactly 1 at the last (j = 1999 gives 1999/1999), so y
    // falls from 4 at the lip to 0 at the base.
    float t = static_cast<float>(j) / (kPoints - 1);
    float y = 4 * (1 - t);
    // x starts at 1 (t = 0) and ends near 1.2 (t = 1, where the sine term is about zero with (1 -
    // t) = 0), so every point stays at positive x.
    curve.push_back({1.0f + 0.5f * std::sin(3.0f * t * 3.1415927f) * (1 - t) + 0.2f * t, y});
  }
  return curve;
}

void useDenseProfile() {
  // Overwrites the curve of every quality level, so whatever level the shape draws at, it and the
  // meshes built here use one identical dense curve.
  for (auto& c : revolutionCurves) c = denseProfile();
  setQuality(High);
}

void beginFrame() {
  glViewport(0, 0, kSize, kSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Six units across and twenty deep, wide enough for the profile's height of 4 with its radius up
  // to about 1.7.
  glOrtho(-3, 3, -3, 3, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(20, 1, 0, 0);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Takes any callable, so a lambda capturing the prebuilt mesh fits as well as a plain function.
template <typename Draw>
double frameMs(Draw draw) {
  // The clear and state setup run before the clock starts, so they are not counted.
  beginFrame();
  auto start = std::chrono::steady_clock::now();
  draw();
  // Waits for the GL work to finish, so the time covers the drawing rather than just the queueing
  // of commands.
  glFinish();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_RevolutionFrame(benchmark::State& state) {
  window().make_current();
  useDenseProfile();
  RevolutionMesh prebuilt;
  // Built once before timing from the same High curve, so the two sides differ only in the
  // per-frame rebuild.
  prebuilt.build(revolutionCurves[High], 128, 1.0);
  BlockRatio r;
  // With Iterations(1) this body runs once; alternatingBlocks does the repetition, 14 frames per
  // block, with a as the rebuild side and b as the prebuilt side.
  for (auto _ : state)
    r = alternatingBlocks(
        14, [] { return frameMs([] { drawRevolution(); }); },
        [&] { return frameMs([&] { prebuilt.draw(); }); });
  state.counters["vertices"] = prebuilt.vertexCount();
  state.counters["frame_ms"] = r.a;
  state.counters["prebuilt_ms"] = r.b;
  state.counters["ratio"] = r.median;
  printResult("revolution_rebuild_vs_prebuilt", r, "<=1.50");
}

// The record as the plainest writer would produce it: one fprintf per
// element, then a step back over each list's trailing comma.
void plainPolymesh(FILE* file, const RevolutionMesh& mesh) {
  const DrawState& s = drawState();
  fprintf(file, "polymesh {\nname=\"revolution\";\n");
  fprintf(file,
          "material={\n\tdiffuse = (%f, %f, %f);\n\tambient = (%f, %f, %f);\n\tspecular = (%f, "
          "%f, %f);\n\tshininess = %f; }\n",
          s.diffuse[0], s.diffuse[1], s.diffuse[2], s.ambient[0], s.ambient[1], s.ambient[2],
          s.specular[0], s.specular[1], s.specular[2], s.shininess);
  const int vertices = mesh.vertexCount(), faces = mesh.faceCount();
  const float* p = mesh.positions.get();
  fprintf(file, "points=( ");
  for (int i = 0; i < vertices; ++i)
    fprintf(file, "( %f,%f,%f ),", p[3 * i], p[3 * i + 1], p[3 * i + 2]);
  // Moves the write position back one byte onto the trailing comma, so the next fprintf replaces
  // it with the closing parenthesis.
  fseek(file, -1, SEEK_END);
  fprintf(file, ");\n");
  const unsigned int* f = mesh.indices.get();
  fprintf(file, "faces=( ");
  for (int i = 0; i < faces; ++i)
    fprintf(file, "( %d,%d,%d ),", f[3 * i], f[3 * i + 1], f[3 * i + 2]);
  fseek(file, -1, SEEK_END);
  fprintf(file, ");\n");
  const float* n = mesh.normals.get();
  fprintf(file, "normals=( ");
  for (int i = 0; i < vertices; ++i)
    fprintf(file, "( %f,%f,%f ),", n[3 * i], n[3 * i + 1], n[3 * i + 2]);
  fseek(file, -1, SEEK_END);
  fprintf(file, ");\n");
  const float* t = mesh.texCoords.get();
  fprintf(file, "texture_uv=( ");
  for (int i = 0; i < vertices; ++i) fprintf(file, "( %f,%f),", t[2 * i], t[2 * i + 1]);
  fseek(file, -1, SEEK_END);
  fprintf(file, ");\n");
  fprintf(file, "}\n\n");
}

template <typename Write>
double writeMs(const std::string& path, Write write) {
  auto start = std::chrono::steady_clock::now();
  // Opening and closing the file fall inside the timed span, so flushing the buffered output to
  // disk counts for both writers.
  FILE* file = fopen(path.c_str(), "w");
  write(file);
  fclose(file);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

std::string contents(const std::string& path) {
  // Binary mode, so the two files are compared byte for byte, with no newline translation.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_PolymeshRecord(benchmark::State& state) {
  useDenseProfile();
  RevolutionMesh mesh;
  mesh.build(revolutionCurves[High], 128, 1.0);
  // The process id in the names keeps two concurrent runs from writing to the same files.
  const std::string stem = "/tmp/vexel-bench-" + std::to_string(getpid());
  const std::string recordPath = stem + "-record.ray", plainPath = stem + "-plain.ray";
  auto record = [&](FILE* file) {
    writePolymesh(file, mesh.vertexCount(), mesh.faceCount(), mesh.positions.get(),
                  mesh.normals.get(), mesh.indices.get(), mesh.texCoords.get());
  };
  auto plain = [&](FILE* file) { plainPolymesh(file, mesh); };
  BlockRatio r;
  for (auto _ : state)
    r = alternatingBlocks(
        1, [&] { return writeMs(recordPath, record); }, [&] { return writeMs(plainPath, plain); });
  std::string written = contents(recordPath);
  // Compares the files as the last block left them.
  const bool same = written == contents(plainPath);
  state.counters["same_bytes"] = same;
  state.counters["megabytes"] = written.size() / 1e6;
  state.counters["record_ms"] = r.a;
  state.counters["plain_ms"] = r.b;
  state.counters["ratio"] = r.median;
  // Different bytes would make the comparison meaningless: a sure miss.
  if (!same) r.median = r.lowest = r.highest = 99;
  printResult("polymesh_record_vs_fprintf", r, "<=1.20");
  // Removes both files after the comparison, so the temporary folder is not left holding them.
  remove(recordPath.c_str());
  remove(plainPath.c_str());
}

// A single iteration, since the block alternation inside the benchmark already repeats and pairs
// the measurements.
BENCHMARK(BM_RevolutionFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolymeshRecord)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
