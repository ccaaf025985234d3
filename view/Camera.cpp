/*
 * Keeps the orbit camera as a target, an orientation quaternion and a distance, and derives eye
 * and up from them in update. setTarget and setDistance only mark the camera dirty; applyView and
 * pan recompute first, while rotate and dolly recompute at once. Each drag step is measured from
 * the position the previous drag call recorded.
 */
#include "Camera.h"

#include <GL/glu.h>

#include "DrawState.h"
#include "RayFile.h"

Camera::Camera(int width, int height)
    : target(vecZero()),
      orientation(fromAxisAngle(vecSet(1, 0, 0), -0.5235988f)),
      up(vecZero()),
      dist(20),
      fov(40),
      eye(vecZero()),
      width(width),
      height(height),
      nearPlane(1),
      farPlane(300),
      action(Idle),
      lastX(0),
      lastY(0),
      dirty(false) {
  // Derives the starting eye (0, 10, 20 cos 30°) and up (0, cos 30°, -0.5) from the -30° turn
  // about x.
  update();
}

void Camera::setViewport(int w, int h) {
  if (w <= 0 || h <= 0) return;
  width = w;
  height = h;
  glViewport(0, 0, w, h);
}

void Camera::applyProjection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The aspect is width over height: a 120 × 100 view gives 1.2.
  gluPerspective(fov, static_cast<double>(width) / static_cast<double>(height), nearPlane,
                 farPlane);
}

void Camera::applyView() {
  if (dirty) update();
  if (FILE* file = drawState().rayFile) {
    const float e[3] = {eye.x, eye.y, eye.z};
    const float t[3] = {target.x, target.y, target.z};
    writeRayCamera(file, e, t, static_cast<double>(width) / static_cast<double>(height), fov);
    return;
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
}

void Camera::beginDrag(CameraAction a, int x, int y) {
  action = a;
  lastX = static_cast<float>(x);
  lastY = static_cast<float>(y);
}

void Camera::drag(int x, int y) {
  float fx = static_cast<float>(x), fy = static_cast<float>(y);
  switch (action) {
    case Pan:
      pan(fx - lastX, fy - lastY);
      break;
    case Rotate:
      rotate(fx, fy);
      break;
    case Dolly:
      // Each downward pixel brings the eye 0.08 closer: 100 pixels take 20 to 12.
      setDistance(dist + (fy - lastY) * -0.08f);
      update();
      break;
    case Idle:
      break;
  }
  // Recorded in every case, Idle included, so the next drag or a new press measures from here.
  lastX = fx;
  lastY = fy;
}

void Camera::endDrag(int, int) { action = Idle; }

void Camera::setDistance(float d) {
  // There is no upper clamp: the distance only stops at the near plane.
  dist = d < nearPlane ? nearPlane : d;
  dirty = true;
}

void Camera::setTarget(Vec3f p) {
  target = p;
  dirty = true;
}

void Camera::update() {
  Mat4f m = toMatrix(orientation);
  // Column 2 of the rotation is where the camera's +z axis points; column 1
  // its up direction.
  eye = vecAdd(target, vecSet(m.m[2] * dist, m.m[6] * dist, m.m[10] * dist));
  up = vecSet(m.m[1], m.m[5], m.m[9]);
  dirty = false;
}

void Camera::pan(float dx, float dy) {
  // 0.03 units per pixel; x is negated so a drag to the right moves the target along -s.
  float panX = dx * -0.03f;
  float panY = dy * 0.03f;
  if (dirty) update();
  Vec3f v = vecSubtract(eye, target);
  // s is the right vector and t the true up: at the default orientation s = (1, 0, 0) and t = (0,
  // cos 30°, -0.5).
  Vec3f s = vecCross(up, v);
  vecScale(s, 1.0f / vecLength(s));
  Vec3f t = vecCross(v, s);
  vecScale(t, 1.0f / vecLength(t));
  auto moved = [&](float sc, float tc, float c) {
    float a = static_cast<float>(static_cast<double>(sc) * panX);
    float b = static_cast<float>(static_cast<double>(tc) * panY);
    return a + c + b;
  };
  setTarget(vecSet(moved(s.x, t.x, target.x), moved(s.y, t.y, target.y),
                   moved(s.z, t.z, target.z)));
}

void Camera::rotate(float x, float y) {
  // A view one pixel wide or high has no span to normalise over; dividing by
  // at least one keeps the coordinates finite (that axis then adds nothing).
  float spanX = width > 1 ? static_cast<float>(width - 1) : 1.0f;
  float spanY = height > 1 ? static_cast<float>(height - 1) : 1.0f;
  // Pixels map to [-1, 1] with y flipped: in a 550-wide view x = 0 gives -1 and x = 549 gives 1.
  float p1x = lastX * 2 / spanX - 1, p1y = -(lastY * 2 / spanY - 1);
  float p2x = x * 2 / spanX - 1, p2y = -(y * 2 / spanY - 1);
  Quatf delta = trackball(p1x, p1y, p2x, p2y);
  // compose(delta, orientation) is delta followed by orientation, so the turn is taken in the
  // camera's own frame.
  orientation = compose(delta, orientation);
  update();
}
