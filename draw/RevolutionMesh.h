#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "CurveFile.h"

// A profile curve swept about the y axis: rings i = 0 … c at angles
// i · 2π / c (ring c repeats ring 0), each holding the n points of the
// curve, vertex (i, j) at index i · n + j. The lowest point of the profile
// sits at height -2, the floor of the scene. Texture u runs round the axis
// from 0 to 1, v along the profile by arc length from 0 to 1.
struct RevolutionMesh {
  int rings = 0;                       // c + 1
  int ringPoints = 0;                  // n
  std::unique_ptr<float[]> positions;  // 3 per vertex
  std::unique_ptr<float[]> normals;    // 3 per vertex
  std::unique_ptr<float[]> texCoords;  // 2 per vertex
  // Two triangles per quad, band by band; band c joins ring c back to ring 0.
  std::unique_ptr<unsigned int[]> indices;

  int vertexCount() const { return rings * ringPoints; }
  // Triangles of all c + 1 bands, as the ray file lists them.
  int faceCount() const { return 2 * (ringPoints - 1) * rings; }
  // Triangles drawn on screen: band c lies on band 0 and is left out.
  int drawnFaceCount() const { return 2 * (ringPoints - 1) * (rings - 1); }

  // Builds the mesh of `curve` (at least two points) with `divisions`
  // angular steps and the curve scaled by `scale`, in the arrays of the
  // previous build when they are large enough. False, with the mesh empty,
  // for fewer than two points or when memory runs out.
  bool build(const std::vector<CurvePoint>& curve, int divisions, double scale);

  // One glDrawElements from client-side arrays of vertices, normals and
  // texture coordinates.
  void draw() const;

  // A line half a unit long along every vertex normal, in the current colour.
  void drawNormalMarkers() const;

 private:
  bool reserve(size_t vertices, size_t indexCount);

  size_t vertexCapacity = 0;
  size_t indexCapacity = 0;
};
