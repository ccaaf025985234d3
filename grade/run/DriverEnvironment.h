#pragma once

#include <string>

// The environment every worker inherits, set in the parent before the
// first worker starts, so that a grade depends on the submission and the
// settings, not on the machine or the shell it was started from.
class DriverEnvironment {
 public:
  // Without `gpu`: Mesa's software renderer (llvmpipe) through Mesa's own
  // EGL, whatever GPU the machine has, and none of the shell's Mesa,
  // Gallium or llvmpipe settings but LP_NUM_THREADS. Always: no shader
  // cache, and one drawing thread per worker unless LP_NUM_THREADS is set.
  static void pin(bool gpu);
  // Whether the environment variable `name` chooses or tunes a driver
  // (Mesa, Gallium, llvmpipe, EGL, GLX, a GPU's own, Vulkan).
  static bool isDriverVariable(const std::string& name);
  // Whether `renderer` (GL_RENDERER) is the software renderer pin() asks for.
  static bool isSoftware(const std::string& renderer);
};
