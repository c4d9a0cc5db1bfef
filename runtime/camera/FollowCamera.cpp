/*
 * Combines a formula-driven placement of the main camera with a touch orbit on this component's
 * transform, both centred on the same target. Settings come through the shared record, and the
 * state seeded in Start is carried from step to step in orbit_. LateUpdate places first and runs
 * the touch step if that succeeded and the UI does not hold the pointer.
 */
#include <runtime/camera/FollowCamera.h>

#include <engine/core/Engine.h>
#include <engine/gui/Gui.h>
#include <engine/input/PointerDispatcher.h>
#include <engine/render/Camera.h>

#include <cmath>

namespace runtime {

void FollowCamera::Fields(engine::FieldVisitor& f) {
  f("distance", distance);
  f("rot", azimuth);
  // The suffix turns "target" into "target2", and "angleRange.min" into "angleRange2.min2".
  settings.Fields(f, "2");
}

OrbitLimits FollowCamera::Limits() const {
  OrbitLimits l = settings.Limits();
  // The shared limits always carry a yaw range; clearing it lets this rig turn all the way round.
  l.yawRange.reset();
  return l;
}

void FollowCamera::Start() {
  engine::Vec3 angles = transform().eulerAngles();
  orbit_.targetAngles = orbit_.currentAngles = {SignedAngle(angles.x), SignedAngle(angles.y)};
  // Without a target the distances keep their initial values.
  if (missing_.Check(*this, settings.target.get() != nullptr, "target2", "the camera follows nothing"))
    orbit_.targetDistance = orbit_.currentDistance =
        glm::distance(transform().position(), settings.target->transform().position());
}

bool FollowCamera::Place(bool reportMissing) {
  engine::Camera* camera = engine::Camera::Main(engine());
  if (!reportMissing && (!settings.target || !camera)) return false;
  // Checked in order: a missing camera is reported once the target is there.
  if (!missing_.Check(*this, settings.target.get() != nullptr, "target2", "the camera follows nothing") ||
      !missing_.Check(*this, camera != nullptr, "main camera", "the camera follows nothing"))
    return false;
  engine::Vec3 p = settings.target->transform().position();
  // With distance 5, azimuth 30 and elevation 0.5236 the offset is about (0.67, 2.5, -4.28); the
  // azimuth is in radians, so 30 is nearly five turns.
  camera->transform().SetPosition({p.x + distance * std::cos(elevation) * std::cos(azimuth),
                                   p.y + distance * std::sin(elevation),
                                   p.z + distance * std::cos(elevation) * std::sin(azimuth)});
  camera->transform().LookAt(p);
  return true;
}

void FollowCamera::LateUpdate() {
  bool overUi = engine().System<engine::PointerDispatcher>().IsPointerOverGameObject(-1) ||
                engine().System<engine::Gui>().hotControl() != 0;
  if (overUi) {
    Log("单击到了UI");
    Place(false);
  } else if (Place(true)) {
    AroundByMobileInput();
  }
  // Updated on UI frames too, so the next touch step does not start from an outdated count.
  orbit_.lastFrameTouches = engine().input().touchCount();
}

void FollowCamera::AroundByMobileInput() {
  if (!settings.target) return;
  TouchOrbitStep(engine().input(), static_cast<float>(engine().time().deltaTime), Limits(), orbit_);
  PlaceOnOrbit(transform(), settings.target->transform().position(), orbit_);
}

// Shares limits and state with the touch step, but does not place the main camera first.
void FollowCamera::AroundByMouseInput() {
  if (!settings.target) return;
  MouseOrbitStep(engine().input(), static_cast<float>(engine().time().deltaTime), Limits(), orbit_);
  PlaceOnOrbit(transform(), settings.target->transform().position(), orbit_);
}

}  // namespace runtime
