// The scene keys of the two camera rigs: one set of settings, bound bare on
// the orbit camera and with the suffix 2 on the follow camera.

#include <tests/support/EngineHarness.h>

#include <runtime/camera/CameraController.h>
#include <runtime/camera/FollowCamera.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

// Every setting with a value other than its default; `s` is the suffix.
std::string AllKeys(const std::string& s) {
  // Each {0} takes the same argument, so with "2" the pair angleRange{0}.min{0} becomes
  // angleRange2.min2, and with an empty suffix angleRange.min. The text has no outer braces and no
  // trailing comma; callers put it after a type pair and add the closing brace. A literal brace
  // added here would have to be doubled for fmt.
  return fmt::format(
      R"("canRotation_X{0}": false, "canRotation_Y{0}": false, "canScale{0}": false, "target{0}": "Centre",
         "mouseSettings{0}.mouseButtonID{0}": 1, "mouseSettings{0}.pointerSensitivity{0}": 2,
         "mouseSettings{0}.wheelSensitivity{0}": 3, "angleRange{0}.min{0}": -10, "angleRange{0}.max{0}": 20,
         "angleRangeLR{0}.min{0}": -30, "angleRangeLR{0}.max{0}": 40, "distanceRange{0}.min{0}": 1,
         "distanceRange{0}.max{0}": 6, "PlaneArea{0}.center{0}": "Centre", "PlaneArea{0}.width{0}": 7,
         "PlaneArea{0}.length{0}": 8, "AlignTarget{0}.center{0}": "Centre", "AlignTarget{0}.angles{0}": [9, 10],
         "AlignTarget{0}.distance{0}": 11, "damper{0}": 12)",
      s);
}

// The numbers mirror AllKeys, so a setting changed or added there needs its line here. Minimum and
// maximum differ within each range, which makes a swapped pair of keys fail.
void ExpectAllSet(const runtime::OrbitSettings& o, engine::GameObject* centre) {
  EXPECT_FALSE(o.canRotationX);
  EXPECT_FALSE(o.canRotationY);
  EXPECT_FALSE(o.canScale);
  EXPECT_EQ(o.target.get(), centre);
  EXPECT_EQ(o.mouseSettings.mouseButtonID, 1);
  EXPECT_FLOAT_EQ(o.mouseSettings.pointerSensitivity, 2);
  EXPECT_FLOAT_EQ(o.mouseSettings.wheelSensitivity, 3);
  EXPECT_FLOAT_EQ(o.angleRange.min, -10);
  EXPECT_FLOAT_EQ(o.angleRange.max, 20);
  EXPECT_FLOAT_EQ(o.angleRangeLR.min, -30);
  EXPECT_FLOAT_EQ(o.angleRangeLR.max, 40);
  EXPECT_FLOAT_EQ(o.distanceRange.min, 1);
  EXPECT_FLOAT_EQ(o.distanceRange.max, 6);
  EXPECT_EQ(o.planeArea.center.get(), centre);
  EXPECT_FLOAT_EQ(o.planeArea.width, 7);
  EXPECT_FLOAT_EQ(o.planeArea.length, 8);
  EXPECT_EQ(o.alignTarget.center.get(), centre);
  EXPECT_EQ(o.alignTarget.angles, engine::Vec2(9, 10));
  EXPECT_FLOAT_EQ(o.alignTarget.distance, 11);
  EXPECT_FLOAT_EQ(o.damper, 12);
}

// One engine per instance, with both component types registered before Load, because a scene names
// its components by type. A new Rigs also starts with its own log.
struct Rigs {
  Rigs() {
    h.engine().registry().Register<runtime::CameraController>();
    h.engine().registry().Register<runtime::FollowCamera>();
  }
  bool Load(const std::string& component) {
    // `component` must be a complete JSON object. The tail closes, in turn, the component list,
    // Cam, the object list and the scene.
    h.WriteScene("Rig", R"({"name": "Rig", "objects": [{"name": "Centre"},
        {"name": "Cam", "components": [)" +
                            component + "]}]}");
    // The result goes back unasserted because one test needs the load to fail on a stray key.
    return h.engine().scenes().LoadScene("Rig");
  }
  testsupport::EngineHarness h;
};

TEST(CameraSettings, EveryKeyOfTheOrbitCameraReachesItsSetting) {
  Rigs r;
  ASSERT_TRUE(r.Load(R"({"type": "CameraController", )" + AllKeys("") + "}")) << r.h.log().Joined();
  auto* rig = r.h.engine().Find("Cam")->GetComponent<runtime::CameraController>();
  ExpectAllSet(rig->settings, r.h.engine().Find("Centre"));
  // The yaw limits come from angleRangeLR (-30 to 40) and not from angleRange (-10 to 20), so the
  // two ranges must not be exchanged.
  EXPECT_EQ(rig->settings.Limits().yawRange, engine::Vec2(-30, 40));
}

TEST(CameraSettings, EveryKeyOfTheFollowCameraEndsInTwoAndReachesTheSameSetting) {
  Rigs r;
  // The type string has to match the component's registered name letter for letter, and TypeName()
  // below pins the same spelling. The follow camera's own keys, distance and rot, carry no suffix.
  ASSERT_TRUE(r.Load(R"({"type": "CameraFlollow", "distance": 4, "rot": 0.5, )" + AllKeys("2") + "}"))
      << r.h.log().Joined();
  auto* follow = r.h.engine().Find("Cam")->GetComponent<runtime::FollowCamera>();
  ASSERT_NE(follow, nullptr);
  EXPECT_STREQ(follow->TypeName(), "CameraFlollow");
  EXPECT_FLOAT_EQ(follow->distance, 4);
  // The key rot is stored in the field azimuth; 0.5 is exact in binary, so nothing is lost on the
  // way.
  EXPECT_FLOAT_EQ(follow->azimuth, 0.5f);
  ExpectAllSet(follow->settings, r.h.engine().Find("Centre"));
}

// The list of keys a rig takes, in order, as a scene file with a stray key is told.
TEST(CameraSettings, EachRigTakesExactlyItsKeysAndNotTheOthers) {
  // Both lists are compared as literal text inside the error line, so reordering the keys of a rig
  // breaks this test even when each key still loads.
  const std::string bare =
      "canRotation_X, canRotation_Y, canScale, target, mouseSettings.mouseButtonID, "
      "mouseSettings.pointerSensitivity, mouseSettings.wheelSensitivity, angleRange.min, angleRange.max, "
      "angleRangeLR.min, angleRangeLR.max, distanceRange.min, distanceRange.max, PlaneArea.center, PlaneArea.width, "
      "PlaneArea.length, AlignTarget.center, AlignTarget.angles, AlignTarget.distance, damper";
  // The follow camera's own two keys come first, then the shared settings in the same order as in
  // the bare list.
  const std::string suffixed =
      "distance, rot, canRotation_X2, canRotation_Y2, canScale2, target2, mouseSettings2.mouseButtonID2, "
      "mouseSettings2.pointerSensitivity2, mouseSettings2.wheelSensitivity2, angleRange2.min2, angleRange2.max2, "
      "angleRangeLR2.min2, angleRangeLR2.max2, distanceRange2.min2, distanceRange2.max2, PlaneArea2.center2, "
      "PlaneArea2.width2, PlaneArea2.length2, AlignTarget2.center2, AlignTarget2.angles2, AlignTarget2.distance2, "
      "damper2";
  // Each case gives a rig the other rig's spelling of damper: damper2 to the orbit camera, damper
  // to the follow camera.
  const struct {
    const char* component;
    std::string expect;
  } cases[] = {
      {R"({"type": "CameraController", "damper2": 1})",
       "CameraController has no setting 'damper2' (it takes: " + bare + ")."},
      {R"({"type": "CameraFlollow", "damper": 1})",
       "CameraFlollow has no setting 'damper' (it takes: " + suffixed + ")."},
  };
  // A fresh Rigs for each case keeps the first error out of the log searched for the second.
  for (const auto& c : cases) {
    Rigs r;
    EXPECT_FALSE(r.Load(c.component));
    EXPECT_TRUE(r.h.log().ContainsSubstring(c.expect)) << c.expect << "\n" << r.h.log().Joined();
  }
}

}  // namespace
