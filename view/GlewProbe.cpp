/*
 * Keeps one process-wide probe, first set to GLEW's real calls; tests overwrite it, and
 * resetGlewProbe copies the defaults back.
 */
#include "GlewProbe.h"

#include <GL/glew.h>

namespace {
unsigned realInit() { return glewInit(); }
bool realVertex() { return GLEW_ARB_vertex_shader; }
bool realFragment() { return GLEW_ARB_fragment_shader; }
const GlewProbe defaults = {realInit, realVertex, realFragment};
}  // namespace

GlewProbe& glewProbe() {
  static GlewProbe probe = defaults;
  return probe;
}

void resetGlewProbe() { glewProbe() = defaults; }
