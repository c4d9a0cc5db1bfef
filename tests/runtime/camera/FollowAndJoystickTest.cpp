// The follow camera, its target and the joystick with its player, on real
// UI events and the sample scene.

#include <tests/support/StudioRuntime.h>

#include <runtime/camera/CameraTarget.h>
#include <runtime/camera/EasyTouchMove.h>
#include <runtime/camera/FollowCamera.h>
#include <runtime/camera/PlayerControl.h>

#include <engine/core/Engine.h>
#include <engine/core/RectTransform.h>
#include <engine/core/SceneManager.h>
#include <engine/render/Camera.h>
#include <engine/ui/Ui.h>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using engine::TouchPhase;
using engine::Vec2;
using engine::Vec3;

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(engine::Quat q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

void Finger(testsupport::StudioRuntime& s, TouchPhase phase, Vec2 at) {
  s.engine().input().Queue(engine::TouchInput{{engine::TouchReport{0, at, std::nullopt, phase}}});
}

// p + (5 cos 30deg cos 30rad, 5 sin 30deg, 5 cos 30deg sin 30rad)
Vec3 FixedPlacement(Vec3 p) {
  const float roll = 0.5235988f, rot = 30;
  return p + Vec3(5 * std::cos(roll) * std::cos(rot), 5 * std::sin(roll), 5 * std::cos(roll) * std::sin(rot));
}

struct Follow {
  explicit Follow(bool onMainCamera) {
    engine::Engine& e = s.engine();
    target = e.CreateObject("Player");
    target->transform().SetPosition({1, 0, 2});
    camera = e.CreateObject("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<engine::Camera>();
    auto* holder = onMainCamera ? camera : e.CreateObject("Rig");
    holder->transform().SetPosition({1, 0, -3});  // 5 behind the target
    follow = holder->AddComponent<runtime::FollowCamera>();
    follow->settings.target = target;
    s.driver().Frame();
  }
  testsupport::StudioRuntime s{0.1};
  engine::GameObject* target = nullptr;
  engine::GameObject* camera = nullptr;
  runtime::FollowCamera* follow = nullptr;
};

TEST(FollowCamera, TheMainCameraSitsAtTheFixedPlacementLookingAtTheTarget) {
  Follow f(false);
  ExpectNear(FixedPlacement({1, 0, 2}), f.camera->transform().position());
  ExpectNear(f.camera->transform().position() - Vec3(1, 0, 2), {0.67f, 2.5f, -4.28f}, 0.01f);
  ExpectNear(f.camera->transform().forward(), engine::Normalize(Vec3(1, 0, 2) - f.camera->transform().position()));
  // It follows the target the next frame.
  f.target->transform().SetPosition({4, 1, 0});
  f.s.driver().Frame();
  ExpectNear(FixedPlacement({4, 1, 0}), f.camera->transform().position());
}

TEST(FollowCamera, DraggingTurnsTheYawPastAWholeTurn) {
  Follow f(true);
  Finger(f.s, TouchPhase::Began, {500, 500});
  f.s.driver().Frame();
  for (int i = 1; i <= 40; ++i) {
    Finger(f.s, TouchPhase::Moved, {500.0f + 50 * i, 500});
    f.s.driver().Frame();
  }
  EXPECT_NEAR(f.follow->TargetAngles().y, 40 * 75, 1e-2);  // pointer axis 5 x 10 and 50 px x dt x 5
  EXPECT_GT(f.follow->CurrentAngles().y, 360);
  EXPECT_TRUE(Finite(f.camera->transform().position()));
  // On the main camera, a frame without UI ends at the orbit pose around the target.
  engine::Quat q = engine::EulerToQuat({f.follow->CurrentAngles().x, f.follow->CurrentAngles().y, 0});
  ExpectNear(f.camera->transform().position(), Vec3(1, 0, 2) - q * Vec3(0, 0, 1) * f.follow->CurrentDistance());
}

TEST(FollowCamera, OverTheUiOnlyThePlacementRunsAndItIsLoggedEachFrame) {
  Follow f(true);
  auto* canvas = f.s.engine().CreateObject("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  auto* panel = f.s.engine().CreateObject("Panel", &canvas->transform(), true);
  static_cast<engine::RectTransform&>(panel->transform()).SetSizeDelta({400, 400});
  panel->AddComponent<engine::Image>();
  f.s.engine().input().Queue(engine::MouseInput{-1, false, true, {960, 540}});
  f.s.log().Clear();
  f.s.driver().Frames(3);
  auto lines = f.s.log().Texts(platform::LogLevel::Info);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "单击到了UI"), 3);
  ExpectNear(FixedPlacement({1, 0, 2}), f.camera->transform().position());
}

TEST(FollowCamera, TheTargetFacesTheCameraOnTheGroundPlane) {
  testsupport::StudioRuntime s{0.1};
  auto* camera = s.engine().CreateObject("Main Camera");
  camera->SetTag("MainCamera");
  camera->AddComponent<engine::Camera>();
  camera->transform().SetPosition({3, 5, 4});
  auto* target = s.engine().CreateObject("Signpost");
  target->AddComponent<runtime::CameraTarget>();
  s.driver().Frame();
  ExpectNear(target->transform().forward(), {0.6f, 0, 0.8f});
  // Straight above: no direction on the ground, the look rotation's identity.
  camera->transform().SetPosition({0, 9, 0});
  s.driver().Frame();
  ExpectNear(target->transform().forward(), {0, 0, 1});
  // One coordinate at a time, by message.
  s.rt().SendArg("Signpost", "VR_model_Position_X", 2.5f);
  s.rt().SendArg("Signpost", "VR_model_Position_Y", 0);
  s.rt().SendArg("Signpost", "VR_model_Position_Z", -1);
  ExpectNear(target->transform().position(), {2.5f, 0, -1});
}

// The sample scene: the stick's base rests at (260, 260) on the screen.
class Joystick : public ::testing::Test {
 protected:
  explicit Joystick(double dt = 0.1) : s(dt) {}
  void SetUp() override {
    ASSERT_TRUE(s.engine().scenes().LoadScene("Joystick"));
    s.driver().Frame();
    player = s.engine().Find("Player");
    knob = s.engine().Find("JoystickKnob")->GetComponent<runtime::EasyTouchMove>();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(knob, nullptr);
  }
  void Drag(std::initializer_list<Vec2> path) {
    Finger(s, TouchPhase::Began, {260, 260});
    s.driver().Frame();
    for (Vec2 p : path) {
      Finger(s, TouchPhase::Moved, p);
      s.driver().Frame();
    }
  }
  void Release(Vec2 at) {
    Finger(s, TouchPhase::Ended, at);
    s.driver().Frame();
  }
  Vec3 Knob() const { return knob->transform().position(); }

  testsupport::StudioRuntime s;
  engine::GameObject* player = nullptr;
  runtime::EasyTouchMove* knob = nullptr;
};

TEST_F(Joystick, ADragPastTheRadiusIsHeldAtItAndTheBaseStaysFinite) {
  Drag({{300, 260}, {510, 260}});
  ExpectNear(Knob(), {360, 260, 0});
  s.driver().Frame();  // the axes follow the knob a frame later
  EXPECT_NEAR(knob->Horizontal(), 100, 1e-3);
  EXPECT_NEAR(knob->Vertical(), 0, 1e-3);
  Finger(s, TouchPhase::Moved, {260, 260});  // onto the base
  s.driver().Frame();
  ExpectNear(Knob(), {260, 260, 0});
  EXPECT_TRUE(Finite(Knob()));
  Release({260, 260});
  EXPECT_EQ(knob->transform().localPosition(), Vec3(0, 0, 0));
}

TEST_F(Joystick, ThePlayerWalksWhileTheStickIsOffAndKeepsItsHeadingOnRelease) {
  Drag({{300, 260}, {260, 400}});  // straight up: world +z
  s.driver().Frames(10);
  Vec3 walked = player->transform().position();
  EXPECT_GT(walked.z, 2.5f);  // about 3 units a second
  EXPECT_NEAR(walked.x, 0, 0.5f);
  Release({260, 400});
  s.driver().Frame();
  engine::Quat heading = player->transform().rotation();
  Vec3 stopped = player->transform().position();
  s.driver().Frames(10);
  ExpectNear(player->transform().position(), stopped);
  EXPECT_LT(engine::Angle(player->transform().rotation(), heading), 1e-3f);

  // A tiny deflection walks at full speed; one below the look rotation's
  // threshold neither walks nor turns.
  knob->transform().SetLocalPosition({0.01f, 0, 0});
  s.driver().Frames(11);  // the axes lag the knob by a frame
  EXPECT_NEAR(glm::distance(player->transform().position(), stopped), 3, 0.05);
  knob->transform().SetLocalPosition({1e-8f, 0, 0});
  s.driver().Frame();
  stopped = player->transform().position();
  heading = player->transform().rotation();
  s.driver().Frames(5);
  ExpectNear(player->transform().position(), stopped);
  EXPECT_LT(engine::Angle(player->transform().rotation(), heading), 1e-3f);
}

class SlowJoystick : public Joystick {
 protected:
  SlowJoystick() : Joystick(0.05) {}  // 20 frames a second: a turn factor of one half
};

TEST_F(SlowJoystick, AHalfTurnStaysFinite) {
  Drag({{260, 300}, {260, 400}});  // face +z first
  s.driver().Frames(20);
  Finger(s, TouchPhase::Moved, {260, 120});  // straight back
  for (int i = 0; i < 40; ++i) {
    s.driver().Frame();
    ASSERT_TRUE(Finite(player->transform().rotation())) << i;
    ASSERT_TRUE(Finite(player->transform().position())) << i;
  }
  EXPECT_NEAR(player->transform().forward().z, -1, 1e-2);
}

}  // namespace
