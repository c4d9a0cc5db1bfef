/*
 * Drives a follow rig in late frame steps: the main camera is set from a formula, while the orbit
 * state is eased from touches and written to this component's own transform. Start seeds that
 * state from the transform's pose, so it must run before the first step. Placement comes first and
 * gates the touch step, which is skipped when the target or main camera is missing. If the
 * component sits on the main camera itself, the orbit pose is written last and replaces the
 * formula's.
 */
#include <runtime/camera/CameraFlollow.h>

#include <engine/core/Engine.h>
#include <engine/gui/Gui.h>
#include <engine/input/PointerDispatcher.h>
#include <engine/render/Camera.h>

#include <cmath>

namespace runtime {

// There is no key for roll, so the elevation of the fixed placement does not come from the scene.
void CameraFlollow::Fields(engine::FieldVisitor& f) {
  f("distance", distance);
  f("rot", rot);
  f("canRotation_X2", canRotation_X2);
  f("canRotation_Y2", canRotation_Y2);
  f("canScale2", canScale2);
  RefObject(f, "target2", target2);
  f("mouseSettings2.mouseButtonID2", mouseSettings2.mouseButtonID2);
  f("mouseSettings2.pointerSensitivity2", mouseSettings2.pointerSensitivity2);
  f("mouseSettings2.wheelSensitivity2", mouseSettings2.wheelSensitivity2);
  f("angleRange2.min2", angleRange2.min2);
  f("angleRange2.max2", angleRange2.max2);
  f("angleRangeLR2.min2", angleRangeLR2.min2);
  f("angleRangeLR2.max2", angleRangeLR2.max2);
  f("distanceRange2.min2", distanceRange2.min2);
  f("distanceRange2.max2", distanceRange2.max2);
  RefObject(f, "PlaneArea2.center2", PlaneArea2.center2);
  f("PlaneArea2.width2", PlaneArea2.width2);
  f("PlaneArea2.length2", PlaneArea2.length2);
  RefObject(f, "AlignTarget2.center2", AlignTarget2.center2);
  f("AlignTarget2.angles2", AlignTarget2.angles2);
  f("AlignTarget2.distance2", AlignTarget2.distance2);
  f("damper2", damper2);
}

// Built afresh for each step, so a changed field counts from the next step. angleRangeLR2 is not
// copied, which leaves the yaw range at its default.
OrbitLimits CameraFlollow::Limits() const {
  OrbitLimits l;
  l.canRotationX = canRotation_X2;
  l.canRotationY = canRotation_Y2;
  l.canScale = canScale2;
  l.mouseButton = mouseSettings2.mouseButtonID2;
  l.pointerSensitivity = mouseSettings2.pointerSensitivity2;
  l.wheelSensitivity = mouseSettings2.wheelSensitivity2;
  l.pitchMin = angleRange2.min2;
  l.pitchMax = angleRange2.max2;
  l.distanceMin = distanceRange2.min2;
  l.distanceMax = distanceRange2.max2;
  l.damper = damper2;
  return l;
}

void CameraFlollow::Start() {
  engine::Vec3 angles = transform().eulerAngles();
  // Current and target start equal, leaving no turn to ease in the first step.
  orbit_.targetAngles = orbit_.currentAngles = {SignedAngle(angles.x), SignedAngle(angles.y)};
  if (missing_.Check(*this, target2.get() != nullptr, "target2", "the camera follows nothing"))
    orbit_.targetDistance = orbit_.currentDistance =
        glm::distance(transform().position(), target2->transform().position());
}

bool CameraFlollow::Place(bool reportMissing) {
  engine::Camera* camera = engine::Camera::Main(engine());
  // The quiet path, used over the UI: a missing reference ends the placement without going through
  // the reporting check.
  if (!reportMissing && (!target2 || !camera)) return false;
  if (!missing_.Check(*this, target2.get() != nullptr, "target2", "the camera follows nothing") ||
      !missing_.Check(*this, camera != nullptr, "main camera", "the camera follows nothing"))
    return false;
  engine::Vec3 p = target2->transform().position();
  // With distance 5 and roll 0.5236 (30 degrees) the camera sits 5 * 0.5 = 2.5 above the target,
  // on a circle of radius 5 * 0.866 = 4.33 round it.
  camera->transform().SetPosition({p.x + distance * std::cos(roll) * std::cos(rot), p.y + distance * std::sin(roll),
                                   p.z + distance * std::cos(roll) * std::sin(rot)});
  // Must follow SetPosition, since the direction to the target depends on the new position.
  camera->transform().LookAt(p);
  return true;
}

void CameraFlollow::LateUpdate() {
  bool overUi = engine::PointerDispatcher::Of(engine()).IsPointerOverGameObject(-1) ||
                engine::Gui::Of(engine()).hotControl() != 0;
  if (overUi) {
    Log("单击到了UI");
    Place(false);
  } else if (Place(true)) {
    AroundByMobileInput();
  }
  // Recorded after the step, which still needs the previous count, and also on frames that skip
  // the step, so the stored count is never older than one frame.
  orbit_.lastFrameTouches = engine().input().touchCount();
}

void CameraFlollow::AroundByMobileInput() {
  if (!target2) return;
  TouchOrbitStep(engine().input(), static_cast<float>(engine().time().deltaTime), Limits(), orbit_);
  PlaceOnOrbit(transform(), target2->transform().position(), orbit_);
}

void CameraFlollow::AroundByMouseInput() {
  if (!target2) return;
  MouseOrbitStep(engine().input(), static_cast<float>(engine().time().deltaTime), Limits(), orbit_);
  PlaceOnOrbit(transform(), target2->transform().position(), orbit_);
}

}  // namespace runtime
