#pragma once
// The touch orbit shared by the studio's orbit camera and the follow camera:
// one finger turns the commanded angles, two fingers pinch the commanded
// distance, and the eased angles and distance follow at the damper's rate.
// Angles are degrees, x the pitch and y the yaw.

#include <engine/core/Input.h>
#include <engine/core/Types.h>

#include <optional>

namespace engine {
class Transform;
}

namespace runtime {

struct OrbitLimits {
  bool canRotationX = true, canRotationY = true, canScale = true;
  int mouseButton = 0;
  float pointerSensitivity = 10, wheelSensitivity = 10;
  float pitchMin = -90, pitchMax = 90;
  std::optional<engine::Vec2> yawRange;  // none: the yaw turns without limit
  float distanceMin = 0, distanceMax = 10;
  float damper = 5;
};

struct OrbitState {
  engine::Vec2 currentAngles{0, 0};
  float currentDistance = 0;
  engine::Vec2 targetAngles{0, 0};
  float targetDistance = 0;
  engine::Vec2 oldPosition1{0, 0}, oldPosition2{0, 0};  // the previous pinch sample
  bool singleFinger = false;                            // a one-finger frame came since the last pinch movement
  int lastFrameTouches = 0;                             // touches of the previous frame; kept by the rig each frame
};

// An Euler reading of 0 to 360 as -180 to 180 (180 stays 180), so that a
// start pose tilted up or turned left is not taken the long way round.
float SignedAngle(float degrees);

// The one- and two-finger orbit input, then the clamp of the distance and the easing.
void TouchOrbitStep(const engine::Input& input, float dt, const OrbitLimits& limits, OrbitState& state);
// The mouse form: the held button turns, the wheel zooms; then the same clamp and easing.
void MouseOrbitStep(const engine::Input& input, float dt, const OrbitLimits& limits, OrbitState& state);
// The eased pose: rotation from the eased angles, backed off from the target along forward.
void PlaceOnOrbit(engine::Transform& camera, const engine::Vec3& target, const OrbitState& state);

}  // namespace runtime
