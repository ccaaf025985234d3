#include "Math3d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
const float kCos30 = static_cast<float>(std::cos(M_PI / 6));
const double kDeg15 = M_PI / 12;

Vec3f apply(const Mat4f& m, Vec3f v) {
  return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z,
          m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z};
}
float lengthSquared(Quatf q) { return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w; }
}  // namespace

TEST(Math3dTest, VectorOperations) {
  Vec3f a = vecSet(1, 2, 3), b = vecSet(4, 5, 6);
  Vec3f c = vecCross(a, b);
  EXPECT_EQ(c.x, -3);
  EXPECT_EQ(c.y, 6);
  EXPECT_EQ(c.z, -3);
  EXPECT_EQ(vecDot(a, b), 32);
  Vec3f v = vecSet(3, 0, 4);
  EXPECT_EQ(vecLength(v), 5);
  vecNormalize(v);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
}

TEST(Math3dTest, TrackballOfIdenticalPointsIsExactlyTheIdentity) {
  Quatf q = trackball(0.3f, -0.2f, 0.3f, -0.2f);
  EXPECT_EQ(q.x, 0);
  EXPECT_EQ(q.y, 0);
  EXPECT_EQ(q.z, 0);
  EXPECT_EQ(q.w, 1);
}

TEST(Math3dTest, ProjectToSphereHasASphereCentreAndAHyperbolicRim) {
  EXPECT_EQ(projectToSphere(1, 0, 0), 1);
  EXPECT_FLOAT_EQ(projectToSphere(1, 0.8f, 0), 0.625f);
  EXPECT_FLOAT_EQ(projectToSphere(1, 0, 0.6f), 0.8f);
}

TEST(Math3dTest, IdentityQuaternionGivesTheIdentityMatrix) {
  Mat4f m = toMatrix({0, 0, 0, 1});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST(Math3dTest, MinusThirtyDegreesAboutXRaisesTheDefaultEye) {
  Quatf q = fromAxisAngle(vecSet(2, 0, 0), -0.5235988f);  // axis gets normalised
  EXPECT_FLOAT_EQ(q.x, static_cast<float>(std::sin(-kDeg15)));
  EXPECT_EQ(q.y, 0);
  EXPECT_EQ(q.z, 0);
  EXPECT_FLOAT_EQ(q.w, static_cast<float>(std::cos(-kDeg15)));

  Mat4f m = toMatrix(q);
  Vec3f eye = apply(m, vecSet(0, 0, 20));
  EXPECT_NEAR(eye.x, 0, 1e-6);
  EXPECT_NEAR(eye.y, 10, 1e-5);
  EXPECT_NEAR(eye.z, 20 * kCos30, 1e-5);
  Vec3f up = apply(m, vecSet(0, 1, 0));
  EXPECT_NEAR(up.y, kCos30, 1e-6);
  EXPECT_NEAR(up.z, -0.5, 1e-6);
}

TEST(Math3dTest, ComposeIsTheRotationQ1FollowedByQ2) {
  Quatf aboutX = fromAxisAngle(vecSet(1, 0, 0), static_cast<float>(M_PI / 2));
  Quatf aboutY = fromAxisAngle(vecSet(0, 1, 0), static_cast<float>(M_PI / 2));
  compositionCounter() = 0;
  Mat4f m = toMatrix(compose(aboutX, aboutY));
  // y --(x by 90)--> z --(y by 90)--> x
  Vec3f v = apply(m, vecSet(0, 1, 0));
  EXPECT_NEAR(v.x, 1, 1e-6);
  EXPECT_NEAR(v.y, 0, 1e-6);
  EXPECT_NEAR(v.z, 0, 1e-6);
}

TEST(Math3dTest, EveryNinetyEighthCompositionDividesBySquaredLength) {
  compositionCounter() = 0;
  // A quaternion 1% too long, composed with the identity, keeps its length
  // except on the 98th and 196th compositions.
  Quatf longer = {0, 0, 0, 1.01f};
  Quatf identity = {0, 0, 0, 1};
  for (int i = 1; i <= 196; ++i) {
    Quatf r = compose(identity, longer);
    if (i == 98 || i == 196)
      EXPECT_FLOAT_EQ(r.w, 1.0f / 1.01f) << i;
    else
      EXPECT_FLOAT_EQ(r.w, 1.01f) << i;
  }
  EXPECT_EQ(compositionCounter(), 0);
  EXPECT_FLOAT_EQ(lengthSquared(longer), 1.0201f);
}

TEST(Math3dTest, TrackballRotatesTowardsTheDragAndClampsLongDrags) {
  compositionCounter() = 0;
  // The rotation is the camera's: dragging right swings the eye (the front
  // of the sphere) to the left, so the scene turns right under the mouse.
  Mat4f m = toMatrix(trackball(0, 0, 0.2f, 0));
  Vec3f front = apply(m, vecSet(0, 0, 1));
  EXPECT_LT(front.x, -0.1f);
  EXPECT_NEAR(front.y, 0, 1e-6);
  // A drag across the whole window stays a finite rotation of at most 180°.
  Quatf big = trackball(-50, 0, 50, 0);
  EXPECT_TRUE(std::isfinite(big.w));
  EXPECT_NEAR(lengthSquared(big), 1, 1e-5);
}
