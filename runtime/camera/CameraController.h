#pragma once
// The studio's orbit camera, on the main camera. In a 3D studio one finger
// turns the camera round `target` and two fingers zoom, eased at `damper`;
// while nobody steers the camera hops to one of four seats every 5 s. A
// press that begins over the UI never steers. After a release the seats stay
// blocked for 15 s, timed by one invocation restarted at each release.

#include <runtime/camera/CameraSettings.h>
#include <runtime/camera/Orbit.h>
#include <runtime/camera/SceneRefs.h>

#include <engine/core/Component.h>
#include <engine/core/Fields.h>

namespace runtime {

class CameraController : public engine::Component {
  VSTUDIO_COMPONENT(CameraController)
 public:
  static void Bind(engine::Handlers<CameraController>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Update() override;  // press tracking

  void InvokeCanvas();  // the cool-down is over: seat hops may resume
  void RandomCamera();  // a seat hop, unless the viewer steers or just did
  void CameraSeat1();
  void CameraSeat2();
  void CameraSeat3();
  void CameraSeat4();

  // The seat a draw of 0 to 99 picks: 76 and up seat 1, 51 to 75 seat 2,
  // 26 to 50 seat 3, 25 and below seat 4.
  static int SeatFor(int draw);

  engine::Vec2 CurrentAngles() const { return orbit_.currentAngles; }
  float CurrentDistance() const { return orbit_.currentDistance; }
  engine::Vec2 TargetAngles() const { return orbit_.targetAngles; }
  float TargetDistance() const { return orbit_.targetDistance; }
  bool IsSteering() const { return isCanvas; }
  bool IsCamera() const { return isCamera; }

  OrbitSettings settings;  // scene keys bare: "canRotation_X", "angleRange.min"...

 protected:
  void Start() override;
  void LateUpdate() override;
  void AroundByMobileInput();
  void AroundByMouseInput();  // no frame step calls it

 private:
  bool Is3D();
  void Seat(const engine::Vec3& localPosition, const engine::Vec3& worldAngles);

  OrbitState orbit_;
  bool isCanvas = false;  // a press that began outside the UI is held
  bool isCamera = false;  // the viewer steers or did within 15 s: no seat hops
  bool wasCanvas_ = false;
  MissingReferences missing_;
};

}  // namespace runtime
