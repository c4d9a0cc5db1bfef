#pragma once
// The follow camera: every frame it puts the main camera at a fixed
// spherical offset from `target2` and turns it to the target, then runs the
// orbit camera's touch step on its own transform (the yaw turns without
// limit). While the pointer is over the UI or a GUI control is held, only the
// placement runs.

#include <runtime/camera/CameraSettings.h>
#include <runtime/camera/Orbit.h>
#include <runtime/camera/SceneRefs.h>

#include <engine/core/Component.h>
#include <engine/core/Fields.h>

namespace runtime {

class CameraFlollow : public engine::Component {
  VSTUDIO_COMPONENT(CameraFlollow)
 public:
  void Fields(engine::FieldVisitor& f) override;

  engine::Vec2 CurrentAngles2() const { return orbit_.currentAngles; }
  float CurrentDistance2() const { return orbit_.currentDistance; }
  engine::Vec2 TargetAngles2() const { return orbit_.targetAngles; }

  float distance = 5;  // radius of the fixed placement
  float rot = 30;      // its azimuth, radians
  bool canRotation_X2 = true;
  bool canRotation_Y2 = true;
  bool canScale2 = true;
  engine::Weak<engine::GameObject> target2;  // the followed object and orbit centre
  MouseSettings2 mouseSettings2{0, 10, 10};
  Range2 angleRange2{-90, 90};
  Range2 angleRangeLR2{-90, 90};  // held; the yaw is never clamped
  Range2 distanceRange2{0, 10};
  runtime::PlaneArea2 PlaneArea2{nullptr, 0, 0};
  runtime::AlignTarget2 AlignTarget2{nullptr, {0, 0}, 0, {0, 0}, {0, 0}, {0, 0}};
  float damper2 = 5;

 protected:
  void Start() override;
  void LateUpdate() override;
  void AroundByMobileInput();
  void AroundByMouseInput();  // no frame step calls it

 private:
  OrbitLimits Limits() const;
  bool Place(bool reportMissing);  // the fixed placement of the main camera; false when it could not be done

  float roll = 0.5235988f;  // elevation of the fixed placement, radians
  engine::Weak<engine::GameObject> target3;  // held for the scene
  OrbitState orbit_;
  MissingReferences missing_;
};

}  // namespace runtime
