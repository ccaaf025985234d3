#pragma once

// Single-precision vectors, rotation quaternions and 4x4 rotation matrices
// for the orbit camera, with a virtual trackball. Square roots and trig run
// in double precision and are rounded back to float.

struct Vec3f {
  float x, y, z;
};

// Vector part first, scalar last; the identity rotation is (0, 0, 0, 1).
struct Quatf {
  float x, y, z, w;
};

// Row-major: element (row r, column c) is m[4r + c].
struct Mat4f {
  float m[16];
};

Vec3f vecSet(float x, float y, float z);
Vec3f vecZero();
Vec3f vecAdd(Vec3f a, Vec3f b);
Vec3f vecSubtract(Vec3f a, Vec3f b);
void vecScale(Vec3f& v, float s);
float vecDot(Vec3f a, Vec3f b);
Vec3f vecCross(Vec3f a, Vec3f b);
float vecLength(Vec3f v);
void vecNormalize(Vec3f& v);

Quatf fromAxisAngle(Vec3f axis, float angle);
// The rotation q1 followed by q2. Every 98th composition in the process
// renormalises its result, which keeps a long drag from drifting.
Quatf compose(Quatf q1, Quatf q2);
Mat4f toMatrix(Quatf q);
// The process-wide composition counter, exposed so tests can start from a
// known phase of the renormalisation.
int& compositionCounter();

// Height of the trackball surface of radius r above (x, y): a sphere near the
// centre that turns into a hyperbolic sheet further out.
float projectToSphere(float r, float x, float y);
// The rotation carrying p1 to p2, both in normalised window coordinates
// (-1..1, y up).
Quatf trackball(float p1x, float p1y, float p2x, float p2y);
