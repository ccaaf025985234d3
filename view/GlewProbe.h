#pragma once

// The three questions the view asks GLEW on a new context. The program uses
// GLEW's real answers; tests swap in failing ones to see the alerts without a
// driver that lacks shaders.
struct GlewProbe {
  unsigned (*init)();  // GLEW_OK (0) or a GLEW error code
  bool (*hasVertexShader)();
  bool (*hasFragmentShader)();
};

GlewProbe& glewProbe();
void resetGlewProbe();
