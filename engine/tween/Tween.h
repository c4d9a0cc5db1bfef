#pragma once
// Tweens: a transform's world position or local rotation driven toward a
// target over a duration of game time (a time scale of 0 holds them), after an
// optional delay, in the frame's tween step. The start value is read when the
// delay has passed. A duration of 0 lands on the target at the next tween
// step. Several tweens may drive one transform; they write in the order they
// were started. A tween ends when it completes, is killed, or its object is
// destroyed.
//
//   engine::MoveTo(image->transform(), target, 0).SetDelay(3.5f);
//   engine::LocalRotateTo(transform(), {0, 360, 0}, 3, engine::RotateMode::FullTurn);
//   engine::LocalRotateBy(transform(), {0, 360, 0}, 3);  // one more turn, wherever it stands

#include <engine/core/Types.h>

#include <memory>

namespace engine {

class Transform;

enum class Ease {
  Linear,
  InQuad,
  OutQuad,  // the default: fast at first, slowing to the end
  InOutQuad,
};

float Evaluate(Ease ease, float t);  // t in [0, 1]

enum class RotateMode {
  Shortest,  // from the current rotation to the target the shortest way round
  FullTurn,  // each Euler angle from the current reading through the whole difference
};

struct TweenState;

// A handle to a running tween; copies refer to the same one. A default or
// finished handle is inert.
class Tween {
 public:
  Tween() = default;
  explicit Tween(std::weak_ptr<TweenState> state) : state_(std::move(state)) {}

  bool IsActive() const;  // waiting for its delay or running; false once completed or killed
  void Kill();            // stops where it is, without reaching the target

  // Settings, for right after the tween was made (before its delay has passed).
  Tween& SetDelay(float seconds);
  Tween& SetEase(Ease ease);

 private:
  std::weak_ptr<TweenState> state_;
};

// Moves the world position to `target`.
Tween MoveTo(Transform& transform, const Vec3& target, float durationSeconds);
// Turns the local rotation to the Euler angles `target` (degrees).
Tween LocalRotateTo(Transform& transform, const Vec3& target, float durationSeconds,
                    RotateMode mode = RotateMode::Shortest);
// Turns the local rotation by the Euler angles `angles` (degrees) about the
// object's own axes, on top of whatever else turns it: each step adds its share
// to the rotation as it stands, so turns that overlap add up instead of
// pulling against each other, and a whole turn ends where it began.
Tween LocalRotateBy(Transform& transform, const Vec3& angles, float durationSeconds);
// Kills every tween of this transform.
void KillTweens(Transform& transform);

}  // namespace engine
