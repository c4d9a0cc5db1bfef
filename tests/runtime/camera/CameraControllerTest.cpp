// The studio's orbit camera, driven through real touches and the engine's
// UI pointer state, on a runtime whose preference store holds the studio type.

#include <tests/support/StudioRuntime.h>

#include <runtime/camera/CameraController.h>
#include <runtime/common/PrefKeys.h>

#include <engine/core/Engine.h>
#include <engine/core/RectTransform.h>
#include <engine/core/Transform.h>
#include <engine/ui/Ui.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using engine::TouchPhase;
using engine::Vec2;
using engine::Vec3;

constexpr double kDt = 0.1;  // damper 5 x 0.1 s: each step eases half the way

void ExpectNear(Vec2 a, Vec2 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
}
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A camera 5 units behind the target at the origin, looking at it.
class Rig {
 public:
  explicit Rig(const std::string& studioType = runtime::kStudioType3D, Vec3 angles = {0, 0, 0},
               bool withTarget = true) {
    Make(studioType, angles, withTarget);
  }
  void Make(const std::string& studioType = runtime::kStudioType3D, Vec3 angles = {0, 0, 0}, bool withTarget = true) {
    s.SetStudioType(studioType);
    engine::Engine& e = s.engine();
    e.random().Reseed(7);
    if (withTarget) target = e.CreateObject("OrbitTarget");
    camera = e.CreateObject("Main Camera");
    camera->transform().SetEulerAngles(angles);
    camera->transform().SetPosition(-camera->transform().forward() * 5.0f);
    rig = camera->AddComponent<runtime::CameraController>();
    rig->settings.target = target;
    s.driver().Frame();
  }
  void Finger(int id, TouchPhase phase, Vec2 at, Vec2 delta = {0, 0}) {
    s.engine().input().Queue(engine::TouchInput{{engine::TouchReport{id, at, delta, phase}}});
  }
  void Axes(float x, float y) {
    s.engine().input().Queue(engine::AxisInput{"Mouse X", x});
    s.engine().input().Queue(engine::AxisInput{"Mouse Y", y});
  }
  void Frame() { s.driver().Frame(); }
  // Presses one finger outside the UI; the next frame can move it.
  void Press(Vec2 at = {500, 500}) {
    Finger(0, TouchPhase::Began, at);
    Frame();
  }
  void Release(Vec2 at = {500, 500}) {
    Finger(0, TouchPhase::Ended, at);
    Frame();
  }
  // The pose the orbit gives for the eased state.
  void ExpectOrbitPose() {
    engine::Quat q = engine::EulerToQuat({rig->CurrentAngles().x, rig->CurrentAngles().y, 0});
    ExpectNear(camera->transform().position(), -(q * Vec3(0, 0, 1)) * rig->CurrentDistance());
    EXPECT_LT(engine::Angle(camera->transform().rotation(), q), 0.01f);
  }

  testsupport::StudioRuntime s{kDt};
  engine::GameObject* target = nullptr;
  engine::GameObject* camera = nullptr;
  runtime::CameraController* rig = nullptr;
};

TEST(Orbit, OneFingerFrameTable) {
  struct Case {
    const char* what;
    std::optional<Vec2> axes;  // none: the touch's own mouse movement (pixels x 0.1)
    Vec2 delta;
    Vec2 target;  // pitch, yaw
  };
  const Case cases[] = {
      // yaw += X x 10 and the finger's x x dt x 5; pitch -= Y x 10 and the finger's y x dt x 5.
      {"axis only", Vec2(2, 1), {0, 0}, {-10, 20}},
      {"touch delta only", Vec2(0, 0), {10, 4}, {-2, 5}},
      {"both", Vec2(2, 1), {10, 4}, {-12, 25}},
      {"touch with its own pointer axes", std::nullopt, {10, 4}, {-6, 15}},
      {"clamped", Vec2(0, 0), {1000, -1000}, {90, 90}},
      {"clamped the other way", Vec2(0, 0), {-1000, 1000}, {-90, -90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.Press();
    EXPECT_TRUE(r.rig->IsSteering());
    ExpectNear(r.rig->CurrentAngles(), {0, 0});
    r.Finger(0, TouchPhase::Moved, Vec2(500, 500) + c.delta, c.delta);
    if (c.axes) r.Axes(c.axes->x, c.axes->y);
    r.Frame();
    ExpectNear(r.rig->TargetAngles(), c.target);
    ExpectNear(r.rig->CurrentAngles(), c.target * 0.5f);
    EXPECT_NEAR(r.rig->CurrentDistance(), 5, 1e-4);
    r.ExpectOrbitPose();
    // A still finger goes on easing toward the same angles.
    r.Frame();
    ExpectNear(r.rig->CurrentAngles(), c.target * 0.75f);
    r.ExpectOrbitPose();
    // Lifting the finger freezes the camera where the easing got to.
    Vec3 at = r.camera->transform().position();
    r.Release();
    r.s.driver().Frames(5);
    ExpectNear(r.camera->transform().position(), at);
  }
}

TEST(Orbit, StartAnglesReadAsSignedSoATiltedCameraDoesNotFlip) {
  // The engine reads 350 and 300; taken as -10 and -60 they stay inside the limits.
  Rig r(runtime::kStudioType3D, {-10, -60, 0});
  ExpectNear(r.rig->CurrentAngles(), {-10, -60});
  EXPECT_NEAR(r.rig->CurrentDistance(), 5, 1e-4);
  r.Press();
  r.Finger(0, TouchPhase::Moved, {501, 500}, {1, 0});
  r.Axes(0, 0);
  r.Frame();
  ExpectNear(r.rig->TargetAngles(), {-10, -59.5f});
  ExpectNear(r.rig->CurrentAngles(), {-10, -59.75f});
  r.ExpectOrbitPose();
}

// With wheel factor 10 and 0.1 s frames, one pixel of spread is one unit closer.
TEST(Orbit, PinchTakesFreshPositionsSoNoPinchJumps) {
  Rig r;
  auto pinch = [&](Vec2 a, Vec2 b, TouchPhase pa = TouchPhase::Moved, TouchPhase pb = TouchPhase::Moved) {
    r.s.engine().input().Queue(
        engine::TouchInput{{engine::TouchReport{0, a, std::nullopt, pa}, engine::TouchReport{1, b, std::nullopt, pb}}});
    r.Frame();
  };
  // A second finger after one: its first frame is a fresh sample, not a jump.
  r.Press({500, 500});
  r.Finger(0, TouchPhase::Moved, {500, 500}, {0, 0});
  r.Frame();
  pinch({500, 500}, {600, 500}, TouchPhase::Stationary, TouchPhase::Began);
  EXPECT_NEAR(r.rig->TargetDistance(), 5, 1e-4);
  pinch({498, 500}, {602, 500});  // spread by 4: 4 units closer
  EXPECT_NEAR(r.rig->TargetDistance(), 1, 1e-4);
  pinch({499, 500}, {601, 500});  // pinch by 2: 2 units away
  EXPECT_NEAR(r.rig->TargetDistance(), 3, 1e-4);
  // Both lift; later both fingers come down at once far from the old sample.
  r.s.engine().input().Queue(engine::TouchInput{{engine::TouchReport{0, {499, 500}, std::nullopt, TouchPhase::Ended},
                                                 engine::TouchReport{1, {601, 500}, std::nullopt, TouchPhase::Ended}}});
  r.s.driver().Frames(3);
  pinch({100, 100}, {400, 100}, TouchPhase::Began, TouchPhase::Began);
  EXPECT_NEAR(r.rig->TargetDistance(), 3, 1e-4);
  pinch({100, 100}, {401, 100});  // only the one pixel it spread
  EXPECT_NEAR(r.rig->TargetDistance(), 2, 1e-4);
  // Driven past the limits it stays at 0 (on the target) or at 10.
  pinch({0, 100}, {500, 100});
  EXPECT_EQ(r.rig->TargetDistance(), 0);
  for (int i = 0; i < 20; ++i) r.s.driver().Frame();
  EXPECT_NEAR(r.rig->CurrentDistance(), 0, 1e-3);
  ExpectNear(r.camera->transform().position(), {0, 0, 0});
  pinch({240, 100}, {260, 100});
  EXPECT_EQ(r.rig->TargetDistance(), 10);
}

// A finger may be first reported already moving: that frame is a fresh
// pinch sample too, whatever positions an earlier pinch left behind.
TEST(Orbit, ASecondFingerFirstReportedMovingTakesFreshPositions) {
  using Reports = std::vector<engine::TouchReport>;
  const Vec2 far{900, 500};
  struct Case {
    const char* what;
    std::vector<Reports> before;  // frames after the steering press of finger 0 at (500, 500)
    Reports first;                // the second finger's first frame, at `far`
  };
  const Case cases[] = {
      {"moving with the first",
       {{{0, {500, 500}, Vec2(0, 0), TouchPhase::Moved}}},
       {{0, {500, 500}, Vec2(0, 0), TouchPhase::Moved}, {1, far, std::nullopt, TouchPhase::Moved}}},
      {"while the first stays",
       {},
       {{0, {500, 500}, std::nullopt, TouchPhase::Stationary}, {1, far, std::nullopt, TouchPhase::Moved}}},
      {"after an earlier pinch's second finger lifted",
       {{{1, {600, 500}, std::nullopt, TouchPhase::Began}},
        {{0, {501, 500}, std::nullopt, TouchPhase::Moved}, {1, {599, 500}, std::nullopt, TouchPhase::Moved}},
        {{1, {599, 500}, std::nullopt, TouchPhase::Ended}},
        {{0, {501, 500}, Vec2(0, 0), TouchPhase::Moved}}},
       {{0, {501, 500}, Vec2(0, 0), TouchPhase::Moved}, {2, far, std::nullopt, TouchPhase::Moved}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    auto frame = [&](const Reports& reports) {
      r.s.engine().input().Queue(engine::TouchInput{reports});
      r.Frame();
    };
    r.Press({500, 500});
    for (const Reports& f : c.before) frame(f);
    const float distance = r.rig->TargetDistance();
    frame(c.first);
    EXPECT_NEAR(r.rig->TargetDistance(), distance, 1e-4);
    Reports spread = c.first;  // 4 pixels apart more: 4 units closer
    spread[0].position.x -= 2;
    spread[1].position.x += 2;
    for (auto& f : spread) f.phase = TouchPhase::Moved;
    frame(spread);
    EXPECT_NEAR(r.rig->TargetDistance(), distance - 4, 1e-4);
  }
}

TEST(Orbit, APressThatBeginsOverTheUiNeverSteers) {
  Rig r;
  engine::Engine& e = r.s.engine();
  auto* canvas = e.CreateObject("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  auto* button = e.CreateObject("Button", &canvas->transform(), true);
  static_cast<engine::RectTransform&>(button->transform()).SetSizeDelta({200, 200});  // around the screen centre
  button->AddComponent<engine::Image>();
  r.Frame();
  Vec3 at = r.camera->transform().position();
  r.Press({960, 540});
  EXPECT_FALSE(r.rig->IsSteering());
  // Dragged off the UI, still no steering.
  for (int i = 1; i <= 10; ++i) {
    r.Finger(0, TouchPhase::Moved, {960.0f + 50 * i, 540}, {50, 0});
    r.Frame();
  }
  EXPECT_FALSE(r.rig->IsSteering());
  EXPECT_FALSE(r.rig->IsCamera());
  ExpectNear(r.camera->transform().position(), at);
  ExpectNear(r.rig->TargetAngles(), {0, 0});
  // A mouse press without any touch asks about the mouse pointer, off the UI here.
  r.Release({1460, 540});
  r.s.engine().input().simulateMouseWithTouches = false;
  r.s.engine().input().Queue(engine::MouseInput{0, true, true, {100, 100}});
  r.Frame();
  EXPECT_TRUE(r.rig->IsSteering());
  r.s.engine().input().Queue(engine::MouseInput{0, false, true, {100, 100}});
  r.Frame();
  EXPECT_FALSE(r.rig->IsSteering());
}

TEST(Orbit, ACancelledTouchEndsThePress) {
  Rig r;
  r.Press();
  EXPECT_TRUE(r.rig->IsSteering());
  r.Finger(0, TouchPhase::Canceled, {500, 500});
  r.Frame();
  EXPECT_FALSE(r.rig->IsSteering());
}

TEST(Orbit, SeatBinsAtTheirEdges) {
  const std::pair<int, int> bins[] = {{0, 4}, {25, 4}, {26, 3}, {50, 3}, {51, 2}, {75, 2}, {76, 1}, {99, 1}};
  for (auto [draw, seat] : bins) EXPECT_EQ(runtime::CameraController::SeatFor(draw), seat) << draw;
}

const Vec3 kSeats[] = {{-7, 1.4f, 10}, {-4.941f, 1.766f, 10}, {-5.9f, 1.6f, 10.1f}, {-5.9f, 1.4f, 8.8f}};
const Vec3 kSeatAngles[] = {{6.4f, 32.4f, 0}, {5.5f, 360 - 26.93f, 0}, {6.4f, 0, 0}, {6.4f, 0, 0}};
const Vec3 kAside{100, 100, 100};  // off every seat, so a hop to the same seat shows

TEST(Orbit, SeatsAtThreeSecondsThenEveryFiveAndHeldOffWhileSteeringAndFifteenAfter) {
  Rig r;
  engine::Random draws(7);  // the engine's generator, seeded as the rig's
  auto expectHop = [&](double at) {
    SCOPED_TRACE(at);
    int seat = runtime::CameraController::SeatFor(draws.Range(0, 100));
    ExpectNear(r.camera->transform().localPosition(), kSeats[seat - 1]);
    ExpectNear(r.camera->transform().eulerAngles(), kSeatAngles[seat - 1], 1e-2f);
    r.camera->transform().SetLocalPosition(kAside);
  };
  auto expectStill = [&] { ExpectNear(r.camera->transform().localPosition(), kAside); };
  const double started = r.s.engine().time().time;  // the seat timer began with the first frame
  auto until = [&](double t) {
    while (r.s.engine().time().time + 1e-6 < started + t) r.Frame();
  };
  r.camera->transform().SetLocalPosition(kAside);
  until(2.9);
  expectStill();
  until(3.0);
  expectHop(3);
  until(7.9);
  expectStill();
  until(8.0);
  expectHop(8);
  // Steering from 9 s to 14 s: the hop at 13 s is skipped (and draws nothing).
  until(9.0);
  r.Press();
  until(14.0);
  r.Release();
  r.camera->transform().SetLocalPosition(kAside);
  // Blocked until 15 s after the release (14.1 s): 18, 23 and 28 s stay still.
  until(29.0);
  EXPECT_TRUE(r.rig->IsCamera());
  until(29.2);
  EXPECT_FALSE(r.rig->IsCamera());
  until(32.9);
  expectStill();
  until(33.0);
  expectHop(33);
  // The orbit state was left alone: a new press takes the camera back to it.
  r.Press();
  r.ExpectOrbitPose();
}

TEST(Orbit, PendingTimersStayBoundedAtTimeScaleZero) {
  Rig r;
  r.Press();
  r.Release();
  r.s.engine().SetTimeScale(0);
  std::size_t most = 0;
  for (int frame = 0; frame < 600; ++frame) {  // a minute of real time
    if (frame % 100 == 0) r.Press();
    if (frame % 100 == 10) r.Release();
    r.Frame();
    most = std::max(most, r.s.engine().InvocationCount());
  }
  EXPECT_EQ(most, 2u);  // the seat timer and one cool-down
  r.s.engine().SetTimeScale(1);
  r.s.driver().Seconds(15);
  EXPECT_FALSE(r.rig->IsCamera());
  EXPECT_EQ(r.s.engine().InvocationCount(), 1u);
}

TEST(Orbit, AStudioThatIsNotThreeDNeverMoves) {
  for (const char* type : {runtime::kStudioType2D, ""}) {
    SCOPED_TRACE(type);
    Rig r(type);
    Vec3 at = r.camera->transform().position();
    r.Press();
    for (int i = 0; i < 5; ++i) {
      r.Finger(0, TouchPhase::Moved, {500.0f + 20 * i, 500}, {20, 0});
      r.Frame();
    }
    EXPECT_TRUE(r.rig->IsSteering());  // presses are still tracked
    r.Release();
    r.s.driver().Seconds(20);  // no seat hops either
    ExpectNear(r.camera->transform().position(), at);
    EXPECT_EQ(r.s.engine().InvocationCount(), 0u);  // no seat timer; the cool-down has run
    EXPECT_FALSE(r.s.log().ContainsSubstring("摄像机位置"));
  }
}

TEST(Orbit, AMissingTargetIsOneErrorLineAndNoMotion) {
  Rig r(runtime::kStudioType3D, {0, 0, 0}, false);
  Vec3 at = r.camera->transform().position();
  r.Press();
  for (int i = 0; i < 5; ++i) {
    r.Finger(0, TouchPhase::Moved, {500.0f + 20 * i, 500}, {20, 0});
    r.Frame();
  }
  ExpectNear(r.camera->transform().position(), at);
  auto errors = r.s.log().Texts(platform::LogLevel::Error);
  EXPECT_EQ(std::count(errors.begin(), errors.end(),
                       "CameraController on 'Main Camera' has no target; the camera cannot orbit."),
            1);
}

}  // namespace
