#include "RevolutionMesh.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The profile's own normal at each point, (nx, ny) in the plane of the
// curve: the direction from the previous point turned by a quarter. The
// first point has no previous one and takes the reflection of the second, so
// it uses the direction towards the second. Turned this way, a profile
// listed top to bottom at positive x gets normals pointing away from the
// axis; negative x flips them to stay outward.
std::vector<CurvePoint> profileNormals(const std::vector<CurvePoint>& p) {
  std::vector<CurvePoint> normals(p.size());
  for (size_t j = 0; j < p.size(); ++j) {
    CurvePoint q = j > 0 ? p[j - 1] : CurvePoint{2 * p[0].x - p[1].x, 2 * p[0].y - p[1].y};
    float dx = p[j].x - q.x;
    float e = q.y - p[j].y;
    float len = static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + e * e));
    float nx = e, ny = dx;
    if (len > 1e-8f) {
      nx /= len;
      ny /= len;
    }
    if (p[j].x < 0) {
      nx = -nx;
      ny = -ny;
    }
    normals[j] = {nx, ny};
  }
  return normals;
}

// Arc length along the profile, scaled to run from 0 to 1 (left unscaled
// when the profile has no length).
std::vector<float> arcLengths(const std::vector<CurvePoint>& p) {
  std::vector<float> t(p.size(), 0.0f);
  for (size_t j = 1; j < p.size(); ++j) {
    double dx = p[j].x - p[j - 1].x, dy = p[j].y - p[j - 1].y;
    t[j] = t[j - 1] + static_cast<float>(std::sqrt(dx * dx + dy * dy));
  }
  float length = t.back();
  if (length > 1e-8f) {
    for (float& v : t) v /= length;
    t.back() = 1.0f;
  }
  return t;
}

}  // namespace

bool RevolutionMesh::reserve(size_t vertices, size_t indexCount) {
  if (vertices <= vertexCapacity && indexCount <= indexCapacity) return true;
  // Grown arrays are filled completely by build, so they are not cleared.
  positions.reset(new (std::nothrow) float[vertices * 3]);
  normals.reset(new (std::nothrow) float[vertices * 3]);
  texCoords.reset(new (std::nothrow) float[vertices * 2]);
  indices.reset(new (std::nothrow) unsigned int[indexCount]);
  if (positions && normals && texCoords && indices) {
    vertexCapacity = vertices;
    indexCapacity = indexCount;
    return true;
  }
  positions.reset();
  normals.reset();
  texCoords.reset();
  indices.reset();
  vertexCapacity = indexCapacity = 0;
  return false;
}

bool RevolutionMesh::build(const std::vector<CurvePoint>& curve, int divisions, double scale) {
  const int n = static_cast<int>(curve.size());
  const int c = divisions;
  rings = ringPoints = 0;
  if (n < 2 || c < 1) return false;
  const size_t vertices = static_cast<size_t>(c + 1) * n;
  const size_t indexCount = static_cast<size_t>(c + 1) * (n - 1) * 6;
  if (!reserve(vertices, indexCount)) return false;
  rings = c + 1;
  ringPoints = n;

  float yMin = 1e8f;
  for (const CurvePoint& p : curve) yMin = std::min(yMin, p.y);
  const float yOffset = -static_cast<float>(yMin * scale) - 2.0f;
  const std::vector<CurvePoint> profile = profileNormals(curve);
  const std::vector<float> t = arcLengths(curve);

  float* pos = positions.get();
  float* nor = normals.get();
  float* tex = texCoords.get();
  for (int i = 0; i <= c; ++i) {
    const float theta = i * (6.2831855f / c);
    const float cosT = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float sinT = static_cast<float>(-std::sin(static_cast<double>(theta)));  // −sin θ
    const float u = static_cast<float>(i) / c;
    for (int j = 0; j < n; ++j) {
      const double x = curve[j].x * scale;
      *pos++ = static_cast<float>(x * cosT);
      *pos++ = static_cast<float>(curve[j].y * scale) + yOffset;
      *pos++ = static_cast<float>(x * sinT);
      *nor++ = profile[j].x * cosT;
      *nor++ = profile[j].y;
      *nor++ = profile[j].x * sinT;
      *tex++ = u;
      *tex++ = t[j];
    }
  }

  unsigned int* index = indices.get();
  for (int o = 0; o <= c; ++o) {
    for (int j = 0; j + 1 < n; ++j) {
      const unsigned int a = o * n + j, b = a + 1;
      const unsigned int next = o < c ? (o + 1) * n + j : j;
      *index++ = a;
      *index++ = b;
      *index++ = next;
      *index++ = next;
      *index++ = b;
      *index++ = next + 1;
    }
  }
  return true;
}

void RevolutionMesh::draw() const {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions.get());
  glNormalPointer(GL_FLOAT, 0, normals.get());
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords.get());
  glDrawElements(GL_TRIANGLES, drawnFaceCount() * 3, GL_UNSIGNED_INT, indices.get());
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

void RevolutionMesh::drawNormalMarkers() const {
  const int count = vertexCount();
  std::vector<float> lines(static_cast<size_t>(count) * 6);
  float* line = lines.data();
  for (int v = 0; v < count; ++v) {
    for (int k = 0; k < 3; ++k) line[k] = positions[v * 3 + k];
    for (int k = 0; k < 3; ++k) line[3 + k] = positions[v * 3 + k] + 0.5f * normals[v * 3 + k];
    line += 6;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, lines.data());
  glDrawArrays(GL_LINES, 0, count * 2);
  glDisableClientState(GL_VERTEX_ARRAY);
}
