/*
 * Vector, quaternion and matrix helpers for the orbit camera, plus a virtual trackball: trackball
 * lifts two screen points onto a sphere, turns the chord between them into an axis and angle, and
 * fromAxisAngle builds the quaternion. compose multiplies rotations and renormalises on every 98th
 * call through a counter shared by all callers. toMatrix gives a row-major 4 × 4 rotation, indexed
 * m[row * 4 + col].
 */
#include "Math3d.h"

#include <cmath>

Vec3f vecSet(float x, float y, float z) { return {x, y, z}; }
Vec3f vecZero() { return {0, 0, 0}; }
Vec3f vecAdd(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f vecSubtract(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
void vecScale(Vec3f& v, float s) {
  v.x *= s;
  v.y *= s;
  v.z *= s;
}
float vecDot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3f vecCross(Vec3f a, Vec3f b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float vecLength(Vec3f v) {
  return static_cast<float>(std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z)));
}
void vecNormalize(Vec3f& v) { vecScale(v, 1.0f / vecLength(v)); }

Quatf fromAxisAngle(Vec3f axis, float angle) {
  vecNormalize(axis);
  float s = static_cast<float>(std::sin(static_cast<double>(angle / 2)));
  vecScale(axis, s);
  return {axis.x, axis.y, axis.z, static_cast<float>(std::cos(static_cast<double>(angle / 2)))};
}

int& compositionCounter() {
  static int counter = 0;
  return counter;
}

Quatf compose(Quatf q1, Quatf q2) {
  Vec3f v1 = {q1.x, q1.y, q1.z}, v2 = {q2.x, q2.y, q2.z};
  Vec3f a = v1, b = v2;
  vecScale(a, q2.w);
  vecScale(b, q1.w);
  Vec3f v = vecAdd(vecAdd(a, b), vecCross(v2, v1));
  float w = q1.w * q2.w - vecDot(v1, v2);
  Quatf r = {v.x, v.y, v.z, w};

  int& counter = compositionCounter();
  // The 98th call since the last reset renormalises: w = 1.01 has squared length 1.0201 and comes
  // out near 0.990.
  if (++counter > 97) {
    counter = 0;
    // Divides by the squared length, not the length: cheap, and for a
    // quaternion of length 1 + e it gives about 1 - e, which is enough to
    // stop the drift.
    float mag = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    r.x /= mag;
    r.y /= mag;
    r.z /= mag;
    r.w /= mag;
  }
  return r;
}

Mat4f toMatrix(Quatf q) {
  float x = q.x, y = q.y, z = q.z, w = q.w;
  return {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (z * x + y * w), 0,
           2 * (x * y + z * w), 1 - 2 * (z * z + x * x), 2 * (y * z - x * w), 0,
           2 * (z * x - y * w), 2 * (y * z + x * w), 1 - 2 * (y * y + x * x), 0,
           0, 0, 0, 1}};
}

float projectToSphere(float r, float x, float y) {
  float d = static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y)));
  // Inside r/√2 the point lies on the sphere; outside it lies on the hyperbola r²/(2d), which
  // meets the sphere at d = r/√2; r = 1 and d = 0.8 give 0.625.
  if (d < r * 0.70710677f) return static_cast<float>(std::sqrt(static_cast<double>(r * r - d * d)));
  float t = r / 1.4142135f;
  return t * t / d;
}

Quatf trackball(float p1x, float p1y, float p2x, float p2y) {
  // Identical points return the exact identity, so a zero axis never reaches fromAxisAngle.
  if (p1x == p2x && p1y == p2y) return {0, 0, 0, 1};
  Vec3f p1 = {p1x, p1y, projectToSphere(1, p1x, p1y)};
  Vec3f p2 = {p2x, p2y, projectToSphere(1, p2x, p2y)};
  // p2 × p1, not p1 × p2, turns the camera rather than the scene: a drag to the right swings the
  // eye to the left.
  Vec3f axis = vecCross(p2, p1);
  float t = vecLength(vecSubtract(p1, p2)) * 0.5f;
  // Half the chord is clamped to 1, so asin stays defined and the angle is at most 2 asin(1), or
  // 180°.
  if (t > 1) t = 1;
  if (t < -1) t = -1;
  float angle = 2 * static_cast<float>(std::asin(static_cast<double>(t)));
  return fromAxisAngle(axis, angle);
}
