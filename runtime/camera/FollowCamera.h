#pragma once
// The follow camera: every frame it puts the main camera at a fixed
// spherical offset from its target and turns it to the target, then runs the
// orbit camera's touch step on its own transform (the yaw turns without
// limit). While the pointer is over the UI or a GUI control is held, only the
// placement runs.

#include <runtime/camera/CameraSettings.h>
#include <runtime/camera/Orbit.h>
#include <runtime/camera/SceneRefs.h>

#include <engine/core/Component.h>
#include <engine/core/Fields.h>

namespace runtime {

class FollowCamera : public engine::Component {
  VSTUDIO_COMPONENT_AS(FollowCamera, "CameraFlollow")
 public:
  void Fields(engine::FieldVisitor& f) override;

  engine::Vec2 CurrentAngles() const { return orbit_.currentAngles; }
  float CurrentDistance() const { return orbit_.currentDistance; }
  engine::Vec2 TargetAngles() const { return orbit_.targetAngles; }

  float distance = 5;  // radius of the fixed placement
  float azimuth = 30;  // key "rot"; radians
  // Scene keys with the suffix 2: "target2", "angleRange2.min2"... The target
  // is the followed object and the orbit centre; angleRangeLR is held, the yaw
  // is never clamped.
  OrbitSettings settings;

 protected:
  void Start() override;
  void LateUpdate() override;
  void AroundByMobileInput();
  void AroundByMouseInput();  // no frame step calls it

 private:
  OrbitLimits Limits() const;
  bool Place(bool reportMissing);  // the fixed placement of the main camera; false when it could not be done

  float elevation = 0.5235988f;              // of the fixed placement, radians
  engine::Weak<engine::GameObject> target3;  // held for the scene
  OrbitState orbit_;
  MissingReferences missing_;
};

}  // namespace runtime
