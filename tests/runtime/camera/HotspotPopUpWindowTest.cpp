// Taps on the 3D scene: real colliders, the main camera's ray through the
// tapped point, and the presenter found by its instance name.

#include <tests/support/StudioRuntime.h>

#include <runtime/camera/HotspotPopUpWindow.h>
#include <runtime/common/SceneNames.h>

#include <engine/core/Engine.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <engine/render/Camera.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using engine::Vec2;
using engine::Vec3;

const Vec2 kCentre{960, 540};  // straight ahead of the camera

class Taps {
 public:
  explicit Taps(bool presenterFirst = true) {
    engine::Engine& e = s.engine();
    auto* cam = e.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<engine::Camera>();
    if (presenterFirst) MakePresenter();
    icon = e.CreateObject("VR_Icon_4");
    auto* popUpObject = e.CreateObject("HotspotPopUp");
    popUp = popUpObject->AddComponent<runtime::HotspotPopUpWindow>();
    popUp->VR_Icon_4 = icon;
    s.driver().Frame();
  }
  void MakePresenter() {
    presenter = s.engine().CreateObject(runtime::kPresenterObject);  // off the ray: found by name only
    presenter->transform().SetPosition({0, 50, 5});
  }
  // A sphere of radius 0.5 straight ahead at `distance`.
  engine::GameObject* Target(const std::string& name, float distance, engine::Transform* parent = nullptr) {
    auto* o = s.engine().CreateObject(name, parent);
    o->transform().SetPosition({0, 0, distance});
    o->AddComponent<engine::SphereCollider>();
    return o;
  }
  void Tap(Vec2 at = kCentre) {
    s.engine().input().Queue(engine::TouchInput{{engine::TouchReport{0, at, std::nullopt, engine::TouchPhase::Began}}});
    s.engine().input().Queue(engine::TouchInput{{engine::TouchReport{0, at, std::nullopt, engine::TouchPhase::Ended}}});
    s.driver().Frames(2);
  }
  void Set(bool model, bool iconOn) {
    presenter->SetActive(model);
    icon->SetActive(iconOn);
  }
  std::pair<bool, bool> Shown() const { return {presenter->activeSelf(), icon->activeSelf()}; }
  int Lines(const std::string& text) {
    auto lines = s.log().Texts(platform::LogLevel::Info);
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
  }

  testsupport::StudioRuntime s{0.1};
  engine::GameObject* presenter = nullptr;
  engine::GameObject* icon = nullptr;
  runtime::HotspotPopUpWindow* popUp = nullptr;
};

TEST(Hotspot, TheHitObjectsOwnNameDecides) {
  struct Case {
    const char* name;
    bool childOfTarget;                   // the collider on a child named otherwise
    std::pair<bool, bool> before, after;  // (presenter shown, icon shown)
  };
  const Case cases[] = {
      {"VR_model_1(Clone)", false, {false, true}, {true, false}},
      {"VR_model_1", false, {false, true}, {true, false}},
      {"IconHotspot", false, {true, false}, {false, true}},
      {"WebHotspot", false, {true, true}, {false, false}},
      {"VR_model_1(Clone) Body", false, {false, true}, {false, true}},  // a longer name does not count
      {"iconhotspot", false, {true, false}, {true, false}},
      {"IconHotspot", true, {true, false}, {true, false}},  // a child's collider: its parent is not asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.childOfTarget ? " (child)" : ""));
    Taps t;
    if (c.childOfTarget) {
      auto* parent = t.s.engine().CreateObject(c.name);
      t.Target("Part", 5, &parent->transform());
    } else {
      t.Target(c.name, 5);
    }
    t.Set(c.before.first, c.before.second);
    t.Tap();
    EXPECT_EQ(t.Shown(), c.after);
    // The tap came as a touch and as the mouse button: picked twice, logged once.
    EXPECT_EQ(t.Lines("第二步检测点击"), 1);
    EXPECT_EQ(t.Lines("第三步检测射线"), 1);
  }
}

TEST(Hotspot, TheNearestHitWinsAMissChangesNothingAndIgnoreRaycastIsSkipped) {
  {
    Taps t;
    t.Target("WebHotspot", 8);
    t.Target("IconHotspot", 5);
    t.Tap();
    EXPECT_EQ(t.Shown(), std::make_pair(false, true));
  }
  {
    Taps t;
    t.Target("IconHotspot", 8);
    t.Target("WebHotspot", 5);
    t.Tap();
    EXPECT_EQ(t.Shown(), std::make_pair(false, false));
  }
  {
    Taps t;
    t.Target("IconHotspot", 5);
    t.Tap({10, 10});  // a corner with nothing behind it
    EXPECT_EQ(t.Shown(), std::make_pair(true, true));
    EXPECT_EQ(t.Lines("第二步检测点击"), 1);
    EXPECT_EQ(t.Lines("第三步检测射线"), 0);
  }
  {
    Taps t;
    auto* front = t.Target("IconHotspot", 5);
    ASSERT_TRUE(engine::SetLayerByName(*front, "Ignore Raycast"));
    t.Target("WebHotspot", 8);
    t.Tap();
    EXPECT_EQ(t.Shown(), std::make_pair(false, false));
  }
}

TEST(Hotspot, ThePresenterIsTakenBeforeItIsHiddenAndAGoneOneIsOneErrorLine) {
  Taps t(false);
  t.s.driver().Frame();
  // Made after the pop-up started, as the studio's loader does.
  t.MakePresenter();
  t.s.driver().Frame();
  t.Target("IconHotspot", 5);
  t.Tap();
  EXPECT_EQ(t.Shown(), std::make_pair(false, true));
  EXPECT_TRUE(t.popUp->hotspotUsed());
  // Hidden, it cannot be found by name any more; the reference still shows it.
  t.popUp->VR_model_1True();
  EXPECT_TRUE(t.presenter->activeSelf());

  t.s.engine().DestroyImmediate(t.presenter);
  t.s.driver().Frame();
  EXPECT_EQ(t.popUp->VR_model_1.get(), nullptr);
  t.Tap();
  t.Tap();
  EXPECT_TRUE(t.icon->activeSelf());
  auto errors = t.s.log().Texts(platform::LogLevel::Error);
  EXPECT_EQ(std::count(errors.begin(), errors.end(),
                       "HotspotPopUpWindow on 'HotspotPopUp' has no presenter (VR_model_1); it cannot be shown or "
                       "hidden."),
            1);
}

}  // namespace
