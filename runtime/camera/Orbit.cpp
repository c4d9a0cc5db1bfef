/*
 * Turns touch or mouse input into commanded angles and distance, with an eased pair trailing them.
 * Both step functions change the target fields and finish in ClampAndEase, which moves the current
 * fields; PlaceOnOrbit reads only the current ones, so it belongs after the step. What must last
 * between frames sits in the caller's OrbitState, including lastFrameTouches, which is read here
 * but not written.
 */
#include <runtime/camera/Orbit.h>

#include <engine/core/Transform.h>

#include <algorithm>

namespace runtime {

namespace {

constexpr float kTouchDegreesPerPixelSecond = 5;

// With lo above hi the result is hi, a case std::clamp leaves undefined.
float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

void ClampAngles(const OrbitLimits& limits, OrbitState& state) {
  state.targetAngles.x = Clamp(state.targetAngles.x, limits.pitchMin, limits.pitchMax);
  if (limits.yawRange) state.targetAngles.y = Clamp(state.targetAngles.y, limits.yawRange->x, limits.yawRange->y);
}

void ClampAndEase(float dt, const OrbitLimits& limits, OrbitState& state) {
  state.targetDistance = Clamp(state.targetDistance, limits.distanceMin, limits.distanceMax);
  // The share of the remaining gap closed in this step: damper 5 at dt 0.02 gives 0.1. The cap at
  // 1 keeps a long frame from overshooting the target.
  float s = Clamp(limits.damper * dt, 0, 1);
  state.currentAngles += (state.targetAngles - state.currentAngles) * s;
  state.currentDistance += (state.targetDistance - state.currentDistance) * s;
  // After the easing, so a locked axis drifts back to 0 over the next steps.
  if (!limits.canRotationX) state.targetAngles.y = 0;
  // The flags follow the drag direction and the angles the axis turned about, so the Y flag
  // governs x.
  if (!limits.canRotationY) state.targetAngles.x = 0;
}

}  // namespace

float SignedAngle(float degrees) { return degrees > 180 ? degrees - 360 : degrees; }

void TouchOrbitStep(const engine::Input& input, float dt, const OrbitLimits& limits, OrbitState& state) {
  using engine::TouchPhase;
  const int touches = input.touchCount();
  if (touches == 1) {
    const engine::Touch& touch = input.GetTouch(0);
    if (touch.phase == TouchPhase::Moved) {
      state.targetAngles.y += input.GetAxis("Mouse X") * limits.pointerSensitivity;
      state.targetAngles.x -= input.GetAxis("Mouse Y") * limits.pointerSensitivity;
      // Comes on top of the axis input above: 20 pixels at dt 0.02 add 20 * 0.02 * 5 = 2 degrees.
      state.targetAngles.y += touch.deltaPosition.x * dt * kTouchDegreesPerPixelSecond;
      state.targetAngles.x += touch.deltaPosition.y * dt * -kTouchDegreesPerPixelSecond;
      ClampAngles(limits, state);
    }
    state.singleFinger = true;
  }
  if (limits.canScale && touches >= 2) {
    const engine::Touch& a = input.GetTouch(0);
    const engine::Touch& b = input.GetTouch(1);
    // A pinch measures against the previous sample only when both fingers
    // were already down for it; anything else would jump the zoom. (A frame
    // of one finger before makes the last frame's count 1, so this covers it.)
    bool fresh = a.phase == TouchPhase::Began || b.phase == TouchPhase::Began || state.lastFrameTouches < 2;
    // Starting again from the current positions makes `before` equal `now`, so this frame's zoom
    // change is 0.
    if (fresh) {
      state.oldPosition1 = a.position;
      state.oldPosition2 = b.position;
    }
    if (a.phase == TouchPhase::Moved && b.phase == TouchPhase::Moved) {
      float now = glm::distance(a.position, b.position);
      float before = glm::distance(state.oldPosition1, state.oldPosition2);
      state.oldPosition1 = a.position;
      state.oldPosition2 = b.position;
      // Fingers spreading from 100 to 150 pixels at dt 0.02 and sensitivity 10 take 50 * 0.02 * 10
      // = 10 off the distance; ClampAndEase then brings it into range.
      state.targetDistance -= (now - before) * dt * limits.wheelSensitivity;
      state.singleFinger = false;
    }
  }
  ClampAndEase(dt, limits, state);
}

void MouseOrbitStep(const engine::Input& input, float dt, const OrbitLimits& limits, OrbitState& state) {
  if (input.GetMouseButton(limits.mouseButton)) {
    state.targetAngles.y += input.GetAxis("Mouse X") * limits.pointerSensitivity;
    state.targetAngles.x -= input.GetAxis("Mouse Y") * limits.pointerSensitivity;
    ClampAngles(limits, state);
  }
  if (limits.canScale) state.targetDistance -= input.GetAxis("Mouse ScrollWheel") * limits.wheelSensitivity;
  ClampAndEase(dt, limits, state);
}

void PlaceOnOrbit(engine::Transform& camera, const engine::Vec3& target, const OrbitState& state) {
  engine::Quat rotation = engine::EulerToQuat({state.currentAngles.x, state.currentAngles.y, 0});
  camera.SetRotation(rotation);
  // Zero angles and distance 5 around the origin give (0, 0, -5), facing the target along +z.
  camera.SetPosition(target - rotation * engine::Vec3(0, 0, 1) * state.currentDistance);
}

}  // namespace runtime
