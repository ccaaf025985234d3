/*
 * Checks the orbit camera on its own, with no GL context: the starting eye and up at 20 units and
 * 30 degrees up, and what each drag action does to the target, distance, orientation and dirty
 * flag. Expected numbers are traced by hand from the default orientation, where the right vector
 * is +x and the true up is (0, cos 30°, -0.5).
 */
#include "Camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Shared by the eye and up checks: the default eye's z is 20 cos 30°, about 17.32, and the up
// vector's y is cos 30°.
const float kCos30 = static_cast<float>(std::cos(M_PI / 6));
}

TEST(CameraTest, StartsTwentyUnitsOutAndThirtyDegreesUp) {
  Camera camera(550, 600);
  EXPECT_EQ(camera.distance(), 20);
  EXPECT_EQ(camera.getFov(), 40);
  // Construction derives eye and up at once, so no update is pending.
  EXPECT_FALSE(camera.isDirty());
  EXPECT_EQ(camera.getAction(), Idle);
  Vec3f eye = camera.getEye(), up = camera.getUp();
  EXPECT_NEAR(eye.x, 0, 1e-6);
  EXPECT_NEAR(eye.y, 10, 1e-5);
  EXPECT_NEAR(eye.z, 20 * kCos30, 1e-5);
  EXPECT_NEAR(up.y, kCos30, 1e-6);
  EXPECT_NEAR(up.z, -0.5, 1e-6);
}

TEST(CameraTest, PanMovesTargetAndEyeTogetherAgainstTheRightVector) {
  Camera camera(550, 600);
  Vec3f eyeBefore = camera.getEye();
  camera.beginDrag(Pan, 100, 100);
  camera.drag(110, 100);
  EXPECT_TRUE(camera.isDirty());  // eye and up follow at the next applyView
  // The right vector is +x at the default orientation: 10 pixels right moves
  // the target 0.3 units to -x.
  Vec3f t = camera.getTarget();
  EXPECT_NEAR(t.x, -0.3, 1e-6);
  EXPECT_NEAR(t.y, 0, 1e-6);
  EXPECT_NEAR(t.z, 0, 1e-6);

  // A downward drag moves the target along the camera's true up vector.
  camera.drag(110, 110);
  t = camera.getTarget();
  // A 10-pixel downward drag moves the target 0.3 units along the true up (0, cos 30°, -0.5), so y
  // gains 0.3 cos 30° and z loses 0.15.
  EXPECT_NEAR(t.y, 0.3 * kCos30, 1e-6);
  EXPECT_NEAR(t.z, -0.15, 1e-6);

  camera.beginDrag(Rotate, 0, 0);  // any later update recomputes the eye
  camera.drag(0, 0);
  Vec3f eye = camera.getEye();
  // A rotate drag that stays on its start pixel composes the identity and rebuilds the eye, so the
  // eye keeps its old offset from the moved target.
  EXPECT_NEAR(eye.x - t.x, eyeBefore.x, 1e-4);
  EXPECT_NEAR(eye.y - t.y, eyeBefore.y, 1e-4);
  EXPECT_NEAR(eye.z - t.z, eyeBefore.z, 1e-4);
}

TEST(CameraTest, DollyStopsAtOneAndHasNoUpperLimit) {
  Camera camera(550, 600);
  camera.beginDrag(Dolly, 0, 0);
  camera.drag(0, 100);  // down 100 pixels: 8 units closer
  EXPECT_FLOAT_EQ(camera.distance(), 12);
  camera.drag(0, 10000);
  // Dragged far past the target, the distance clamps at the near plane, 1.
  EXPECT_EQ(camera.distance(), 1);
  camera.drag(0, -100000);
  EXPECT_GT(camera.distance(), 8000);
  // Dolly updates at once, so the flag is already clear.
  EXPECT_FALSE(camera.isDirty());
  Vec3f eye = camera.getEye();
  EXPECT_NEAR(std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z), camera.distance(), 1);
}

TEST(CameraTest, RotateAtTheSamePixelKeepsTheOrientationButCounts) {
  Camera camera(550, 600);
  // The composition counter is shared by every compose call, so it is set first to make the count
  // below exact.
  compositionCounter() = 5;
  Quatf before = camera.getOrientation();
  camera.beginDrag(Rotate, 200, 200);
  camera.drag(200, 200);
  Quatf after = camera.getOrientation();
  EXPECT_FLOAT_EQ(after.x, before.x);
  EXPECT_FLOAT_EQ(after.w, before.w);
  // Even an identity turn passes through compose and counts toward the periodic renormalisation.
  EXPECT_EQ(compositionCounter(), 6);
}

TEST(CameraTest, RotateDragTurnsTheEyeAroundTheTarget) {
  Camera camera(550, 600);
  camera.beginDrag(Rotate, 275, 300);
  camera.drag(325, 300);
  Vec3f eye = camera.getEye();
  // From the centre of a 550 × 600 view, 50 pixels to the right take the trackball x from about
  // 0.002 to 0.184.
  EXPECT_GT(std::fabs(eye.x), 1);  // swung sideways
  EXPECT_NEAR(std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z), 20, 1e-3);
}

TEST(CameraTest, RotateInAOnePixelViewStaysFinite) {
  for (auto size : {std::make_pair(1, 600), std::make_pair(550, 1), std::make_pair(1, 1)}) {
    Camera camera(size.first, size.second);
    camera.beginDrag(Rotate, 0, 0);
    // With a span of 1, y = 5 in a view one pixel high maps to -9, far outside the ball; the
    // trackball's clamp keeps the angle defined.
    camera.drag(0, 5);
    camera.drag(7, 9);
    Quatf q = camera.getOrientation();
    Vec3f eye = camera.getEye();
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
                std::isfinite(q.w));
    EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));
  }
}

TEST(CameraTest, EndDragKeepsTheLastPositionAndLaterDragsOnlyRecord) {
  Camera camera(550, 600);
  camera.beginDrag(Dolly, 0, 0);
  camera.drag(0, 10);
  // endDrag ignores its coordinates, so the recorded position stays (0, 10).
  camera.endDrag(0, 500);
  EXPECT_EQ(camera.getAction(), Idle);
  float d = camera.distance();
  Vec3f target = camera.getTarget();
  camera.drag(0, 300);  // no press before it: Idle, nothing moves
  EXPECT_EQ(camera.distance(), d);
  EXPECT_EQ(camera.getTarget().x, target.x);
  // The Idle drag recorded (0, 300): a new dolly from there moves relative to it.
  camera.beginDrag(Dolly, 0, 300);
  camera.drag(0, 310);
  // The 10-pixel step from the recorded 300 takes off 0.8.
  EXPECT_FLOAT_EQ(camera.distance(), d - 0.8f);
}
