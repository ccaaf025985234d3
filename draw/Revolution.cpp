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
  // A single point makes no triangle and has no neighbour to take a normal
  // from: nothing is drawn, and its record, with no faces, would be refused.
  // Points that all coincide are a mesh all the same: the triangles have no
  // area and the normals stay zero, but the ray file gets its record.
  if (curve.size() < 2) return;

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
