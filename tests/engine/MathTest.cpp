#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Transform.h>
#include <engine/core/Types.h>

#include <cmath>

using namespace engine;

namespace {
bool Finite(const Quat& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}
float Yaw(const Quat& q) {
  Vec3 f = q * Vec3(0, 0, 1);
  return std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
}
}  // namespace

// Two readings of nearly one heading may come with opposite signs; every
// rotation interpolation must still take the short way between them.
TEST(Math, RotationInterpolationTakesTheShortestPath) {
  const Quat euler350 = EulerToQuat({0, 350, 0});
  const Quat look350 = LookRotation(euler350 * Vec3(0, 0, 1));
  const Quat look10 = LookRotation(EulerToQuat({0, 10, 0}) * Vec3(0, 0, 1));
  ASSERT_LT(glm::dot(euler350, look350), 0) << "the case needs opposite signs";
  ASSERT_LT(glm::dot(euler350, look10), 0);

  struct Case {
    const char* name;
    Quat (*interp)(const Quat&, const Quat&, float);
  };
  const Case forms[] = {{"normalised lerp", &Lerp}, {"slerp", &Slerp}};
  for (const Case& c : forms) {
    SCOPED_TRACE(c.name);
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
      Quat same = c.interp(euler350, look350, t);
      ASSERT_TRUE(Finite(same)) << t;
      EXPECT_NEAR(Angle(same, euler350), 0, 0.05f) << t;
    }
    // From 350 to 10 degrees of yaw: through 0, never through 180.
    EXPECT_NEAR(Yaw(c.interp(euler350, look10, 0.5f)), 0, 0.05f);
    EXPECT_NEAR(Yaw(c.interp(euler350, look10, 0.25f)), -5, 0.3f);
    // The factor is clamped.
    EXPECT_NEAR(Angle(c.interp(euler350, look10, 2.0f), look10), 0, 0.05f);
    EXPECT_NEAR(Angle(c.interp(euler350, look10, -1.0f), euler350), 0, 0.05f);
  }
  // Slerp turns at a constant rate over a wide angle; the normalised lerp does not.
  Quat wide = EulerToQuat({0, 160, 0});
  EXPECT_NEAR(Angle(Slerp(Quat(1, 0, 0, 0), wide, 0.25f), Quat(1, 0, 0, 0)), 40, 0.05f);
}

TEST(Math, NormalisingNothingGivesNoNaN) {
  Quat q = Normalize(Quat(0, 0, 0, 0));
  EXPECT_EQ(q, Quat(1, 0, 0, 0));
  EXPECT_EQ(Normalize(Quat(NAN, 0, 0, 0)), Quat(1, 0, 0, 0));
  EXPECT_EQ(Normalize(Vec3(0)), Vec3(0));
  EXPECT_EQ(Normalize(Vec3(INFINITY, 0, 0)), Vec3(0));
  EXPECT_FLOAT_EQ(glm::length(Normalize(Vec3(3, 0, 4))), 1);
  // A zero-sum interpolation of opposite quaternions of one rotation stays a rotation.
  EXPECT_TRUE(Finite(Lerp(Quat(1, 0, 0, 0), Quat(-1, 0, 0, 0), 0.5f)));
  // Rays keep a unit direction; a zero one does not poison the points on it.
  EXPECT_FLOAT_EQ(Ray({0, 0, 0}, {0, 0, 5}).GetPoint(2).z, 2);
  EXPECT_TRUE(std::isfinite(Ray({0, 0, 0}, {0, 0, 0}).GetPoint(2).z));

  testsupport::EngineHarness h;
  Transform& t = h.engine().CreateObject("Turner")->transform();
  t.SetLocalRotation(Quat(0, 0, 0, 0));
  EXPECT_EQ(t.localRotation(), Quat(1, 0, 0, 0));
  t.SetRotation(Quat(0, 0, 0, 0));
  EXPECT_EQ(t.rotation(), Quat(1, 0, 0, 0));
}

TEST(Math, MoveTowardsNeverOvershoots) {
  EXPECT_FLOAT_EQ(MoveTowards(0.0f, 1.0f, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(MoveTowards(0.9f, 1.0f, 0.3f), 1.0f);
  EXPECT_FLOAT_EQ(MoveTowards(1.0f, -1.0f, 0.5f), 0.5f);
  Vec3 p = MoveTowards(Vec3(0), Vec3(3, 4, 0), 2);
  EXPECT_FLOAT_EQ(p.x, 1.2f);
  EXPECT_FLOAT_EQ(p.y, 1.6f);
  EXPECT_EQ(MoveTowards(Vec3(0), Vec3(3, 4, 0), 9), Vec3(3, 4, 0));
}
