#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Camera.h"
#include "GradeResult.h"
#include "HeadlessContext.h"
#include "Scene.h"

// Draws the cases of one grade in a headless context with the window's own
// scene and camera: for each shape and view, a frame with the student's
// program and one with the reference, compared and saved as pictures. The
// files the scene reads ("checkers.png", the curve, the shader sources) come
// from the working directory, as in the window.
class CaseRenderer {
 public:
  explicit CaseRenderer(const GradeSettings& settings);
  CaseRenderer(const CaseRenderer&) = delete;
  CaseRenderer& operator=(const CaseRenderer&) = delete;

  // The context, the texture, the curve, the cube map and the reference
  // program. Returns false with the reason in `error`.
  bool setUp(std::string& error);
  // Compiles and links the student's pair. Returns false with the driver's
  // log (file names and line numbers kept) in `log`.
  bool loadStudent(std::string& log);
  // Grades one case and writes its three pictures into `folder`.
  bool gradeCase(int shape, int view, const std::string& folder, CaseResult& result,
                 std::string& error);

  // One frame of a case with the student's program (true) or the
  // reference's, into the framebuffer.
  void drawFrame(bool student, int shape, int view);
  // Reads back the framebuffer: four-byte pixels and depths.
  void readFrame(std::vector<std::uint8_t>& pixels, std::vector<float>& depth);

 private:
  GradeSettings settings;
  HeadlessContext context;
  Scene scene;
  Camera camera;
  std::vector<std::uint8_t> studentPixels, referencePixels, differencePixels;
  std::vector<float> studentDepth, referenceDepth;
};
