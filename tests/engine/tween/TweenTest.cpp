#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/Transform.h>
#include <engine/tween/Tween.h>
#include <engine/tween/TweenSystem.h>

#include <cmath>

using namespace engine;

namespace {

// 0.1 s frames throughout.
class TweenTest : public ::testing::Test {
 protected:
  Transform& Made(const char* name) { return h.engine().CreateObject(name)->transform(); }
  testsupport::EngineHarness h;
};

bool SameRotation(const Quat& a, const Quat& b) { return std::abs(glm::dot(a, b)) > 1 - 1e-5f; }

TEST_F(TweenTest, LocalRotationFollowsTheDefaultEaseInBothModes) {
  struct Case {
    const char* what;
    Vec3 target;
    RotateMode mode;
    float yAtHalfTime;  // Euler reading after 1.5 s of a 3 s tween
    float yJustBefore;  // after 2.9 s
  };
  const Case cases[] = {
      // Quadratic ease-out: 3/4 of the way at half time.
      {"one full turn", {0, 360, 0}, RotateMode::FullTurn, 270, 360 * (1 - 1 / 900.0f)},
      {"a full turn backwards", {0, -360, 0}, RotateMode::FullTurn, 90, 360 / 900.0f},
      {"shortest way to 270 is back by 90", {0, 270, 0}, RotateMode::Shortest, 360 - 67.5f, 270 + 90 / 900.0f},
      {"shortest way to a full turn is none", {0, 360, 0}, RotateMode::Shortest, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transform& t = Made(c.what);
    Tween tween = LocalRotateTo(t, c.target, 3, c.mode);
    h.driver().Frames(15);
    EXPECT_NEAR(std::fmod(t.localEulerAngles().y + 0.01f, 360.0f) - 0.01f, c.yAtHalfTime, 0.02f);
    EXPECT_TRUE(tween.IsActive());
    h.driver().Frames(14);
    EXPECT_NEAR(std::fmod(t.localEulerAngles().y + 0.01f, 360.0f) - 0.01f, c.yJustBefore, 0.02f);
    h.driver().Frame();
    EXPECT_TRUE(SameRotation(t.localRotation(), EulerToQuat(c.target)));
    EXPECT_FALSE(tween.IsActive());
  }
}

// Turns by an angle add to the rotation as it stands, so overlapping whole
// turns add up and each still ends a whole turn further, about any axis.
TEST_F(TweenTest, TurnsByAnAngleAddUpAndAWholeTurnEndsWhereItBegan) {
  struct Case {
    const char* what;
    Vec3 turn;
    Vec3 axis;
  };
  const Case cases[] = {
      {"about y", {0, 360, 0}, {0, 1, 0}},
      {"about x the negative way", {-360, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transform& t = Made(c.what);
    const Quat rest = EulerToQuat({0, 30, 0});
    t.SetLocalRotation(rest);
    // Angle turned about the axis since the last look, the short way.
    auto turnedSince = [&](const Quat& before) {
      const Quat d = glm::inverse(before) * t.localRotation();
      const float angle = glm::degrees(2 * std::atan2(glm::dot(Vec3(d.x, d.y, d.z), c.axis), d.w));
      return std::remainder(angle, 360.0f);
    };
    Tween first = LocalRotateBy(t, c.turn, 3);
    float total = 0;
    Quat last = t.localRotation();
    for (int frame = 0; frame < 20; ++frame) {  // the second starts 2 s into the first
      h.driver().Frame();
      total += turnedSince(last);
      last = t.localRotation();
    }
    Tween second = LocalRotateBy(t, c.turn, 3);
    h.driver().Frame();
    total += turnedSince(last);
    last = t.localRotation();
    // Both turn at once: the first's share (2/3 to 7/10 of its ease) and the second's first tenth of a second.
    const float sign = c.turn.x + c.turn.y < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(std::abs(total), 360 * (Evaluate(Ease::OutQuad, 0.7f) + Evaluate(Ease::OutQuad, 1 / 30.0f)), 0.1f);
    EXPECT_EQ(total * sign > 0, true);
    for (int frame = 0; frame < 30; ++frame) {
      h.driver().Frame();
      total += turnedSince(last);
      last = t.localRotation();
    }
    EXPECT_FALSE(first.IsActive());
    EXPECT_FALSE(second.IsActive());
    EXPECT_NEAR(total, 2 * 360 * sign, 0.1f);
    EXPECT_TRUE(SameRotation(t.localRotation(), rest));
  }
}

TEST_F(TweenTest, EndsWithItsObjectOrWhenKilled) {
  Transform& doomed = Made("Doomed");
  Transform& kept = Made("Kept");
  Tween dies = MoveTo(doomed, {10, 0, 0}, 1);
  Tween killed = LocalRotateTo(kept, {0, 90, 0}, 1);
  Tween other = MoveTo(kept, {0, 10, 0}, 1);
  h.driver().Frames(2);
  h.engine().Destroy(&doomed.gameObject());
  killed.Kill();
  Quat held = kept.localRotation();
  h.driver().Frame();
  EXPECT_FALSE(dies.IsActive());
  EXPECT_FALSE(killed.IsActive());
  EXPECT_TRUE(other.IsActive());
  h.driver().Frames(3);
  EXPECT_TRUE(SameRotation(kept.localRotation(), held));
  EXPECT_EQ(h.engine().System<TweenSystem>().ActiveCount(), 1u);

  KillTweens(kept);
  EXPECT_FALSE(other.IsActive());
  Tween().Kill();  // an empty handle is inert
}

TEST_F(TweenTest, ZeroDurationLandsAtTheNextStepAfterItsDelay) {
  // The carousel's pair of jumps: to the stage now, off it 3.5 s later.
  Transform& image = Made("Image");
  MoveTo(image, {5, 0, 0}, 0);
  Tween later = MoveTo(image, {-5, 0, 0}, 0).SetDelay(3.5f);
  EXPECT_EQ(image.position(), Vec3(0, 0, 0));
  h.driver().Frame();
  EXPECT_EQ(image.position(), Vec3(5, 0, 0));
  h.driver().Frames(33);  // 3.4 s
  EXPECT_EQ(image.position(), Vec3(5, 0, 0));
  EXPECT_TRUE(later.IsActive());
  h.driver().Frame();
  EXPECT_EQ(image.position(), Vec3(-5, 0, 0));
  EXPECT_FALSE(later.IsActive());
}

TEST_F(TweenTest, GameClockTimeScaleHoldsThemAndTheLaterStartedWritesLast) {
  Transform& t = Made("Mover");
  t.SetPosition({1, 1, 1});
  MoveTo(t, {100, 0, 0}, 1).SetEase(Ease::Linear);
  Tween last = MoveTo(t, {0, 0, 10}, 1).SetEase(Ease::Linear);
  h.engine().SetTimeScale(0);
  h.driver().Frames(5);
  EXPECT_EQ(t.position(), Vec3(1, 1, 1));  // the start value is read, nothing moves
  h.engine().SetTimeScale(1);
  h.driver().Frames(5);
  EXPECT_NEAR(t.position().z, 5.5f, 1e-4f);
  h.driver().Frames(5);
  EXPECT_EQ(t.position(), Vec3(0, 0, 10));
  EXPECT_FALSE(last.IsActive());
}

// A "suspend" holds the clock at time scale 0 and a "continue" brings it
// back; a tween made around such a pause counts its delay in game time, not
// in the real time the pause took.
TEST_F(TweenTest, ATweenMadeAroundAPauseCountsItsDelayOnTheGameClock) {
  struct Case {
    const char* what;
    int pausedFramesBefore;  // of the pause's 10, those before the tween is made
  };
  const Case cases[] = {{"made after the continue", 10}, {"made during the pause", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transform& t = Made(c.what);
    h.engine().SetTimeScale(0);
    h.driver().Frames(c.pausedFramesBefore);
    Tween tween = MoveTo(t, {10, 0, 0}, 1).SetEase(Ease::Linear).SetDelay(0.5f);
    h.driver().Frames(10 - c.pausedFramesBefore);
    h.engine().SetTimeScale(1);
    h.driver().Frames(10);  // 0.5 s of delay, then half the run
    EXPECT_NEAR(t.position().x, 5, 1e-3f);
    h.driver().Frames(5);
    EXPECT_EQ(t.position(), Vec3(10, 0, 0));
    EXPECT_FALSE(tween.IsActive());
  }
}

// Frame times summed in double land a hair under a float delay (six frames of
// 1/60 s make 0.09999999999999999); the tween still starts on that frame, and
// not one frame early.
TEST(TweenDelay, StartsOnTheFrameWhoseSummedTimeRoundsJustUnderIt) {
  struct Case {
    double frameSeconds;
    float delay;
    int frames;  // the frame it lands on
  };
  const Case cases[] = {{1.0 / 60, 0.1f, 6}, {0.1, 0.3f, 3}, {1.0 / 30, 1.0f, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delay << " s in frames of " << c.frameSeconds << " s");
    testsupport::EngineHarness h({}, c.frameSeconds);
    Transform& t = h.engine().CreateObject("Jumper")->transform();
    MoveTo(t, {1, 0, 0}, 0).SetDelay(c.delay);
    h.driver().Frames(c.frames - 1);
    EXPECT_EQ(t.position(), Vec3(0, 0, 0));
    h.driver().Frame();
    EXPECT_EQ(t.position(), Vec3(1, 0, 0));
  }
}

TEST(Ease, CurvesMeetTheirEnds) {
  for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad}) {
    EXPECT_FLOAT_EQ(Evaluate(e, 0), 0);
    EXPECT_FLOAT_EQ(Evaluate(e, 1), 1);
  }
  EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
  EXPECT_FLOAT_EQ(Evaluate(Ease::InQuad, 0.5f), 0.25f);
  EXPECT_FLOAT_EQ(Evaluate(Ease::InOutQuad, 0.25f), 0.125f);
}

}  // namespace
