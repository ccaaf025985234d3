#pragma once

#include "Math3d.h"

enum CameraAction { Idle = 0, Pan = 1, Rotate = 2, Dolly = 3 };

// Orbit camera: a look-at point, a rotation about it and a distance. The eye
// and up vector are derived from those three. Mouse drags pan, rotate (with
// the virtual trackball) or dolly.
class Camera {
 public:
  Camera(int width, int height);

  // Stores the size and sets the viewport, but only when both are positive:
  // a collapsed window keeps the last usable size.
  void setViewport(int width, int height);
  void applyProjection();
  // Loads the viewing transform, or, while a ray file is being written,
  // writes the camera block instead and touches no OpenGL state.
  void applyView();

  void beginDrag(CameraAction action, int x, int y);
  void drag(int x, int y);
  void endDrag(int x, int y);

  float distance() const { return dist; }
  void setDistance(float d);
  void setTarget(Vec3f p);

  Vec3f getTarget() const { return target; }
  Vec3f getEye() const { return eye; }
  Vec3f getUp() const { return up; }
  Quatf getOrientation() const { return orientation; }
  CameraAction getAction() const { return action; }
  int getWidth() const { return width; }
  int getHeight() const { return height; }
  float getFov() const { return fov; }
  bool isDirty() const { return dirty; }

 private:
  void update();
  void pan(float dx, float dy);
  void rotate(float x, float y);

  Vec3f target;
  Quatf orientation;
  Vec3f up;
  float dist;
  float fov;
  Vec3f eye;
  int width, height;
  float nearPlane;
  float farPlane;
  CameraAction action;
  float lastX, lastY;
  bool dirty;
};
