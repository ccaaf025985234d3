#include "Revolution.h"

#include <cstdio>

#include "DrawState.h"
#include "RayFile.h"
#include "RevolutionMesh.h"

namespace {

int angularDivisions(int quality) {
  switch (quality) {
    case High:
      return 128;
    case Low:
      return 16;
    case Poor:
      return 8;
    default:
      return 32;
  }
}

const std::vector<CurvePoint>& curveFor(int quality) {
  return revolutionCurves[quality >= High && quality <= Poor ? quality : Medium];
}

}  // namespace

void drawRevolution() { drawRevolution(1.0); }

void drawRevolution(double scale) {
  if (revolutionCurves[0].empty()) return;
  applyDrawMode();
  const DrawState& state = drawState();
  const std::vector<CurvePoint>& curve = curveFor(state.quality);
  // One point, or points that all coincide, sweep out no surface and give
  // no direction for a normal: nothing is drawn and no mesh is written.
  bool sweeps = false;
  for (const CurvePoint& p : curve)
    sweeps = sweeps || p.x != curve[0].x || p.y != curve[0].y;
  if (!sweeps) return;

  // The mesh is rebuilt from the curve on every call, in arrays kept from
  // one frame to the next: fresh memory for a large mesh costs more in page
  // faults than filling it does.
  static RevolutionMesh mesh;
  if (!mesh.build(curve, angularDivisions(state.quality), scale)) {
    printf("Not enough memory\n");
    return;
  }
  if (state.rayFile) {
    // The record carries no transform: the ray tracer places the mesh with
    // its coordinates as they are.
    writePolymesh(state.rayFile, mesh.vertexCount(), mesh.faceCount(), mesh.positions.get(),
                  mesh.normals.get(), mesh.indices.get(), mesh.texCoords.get());
  } else {
    mesh.draw();
  }
  if (state.showNormalMarkers) mesh.drawNormalMarkers();
}
