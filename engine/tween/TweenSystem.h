#pragma once
// Runs the engine's tweens in the frame's tween step, on the game clock.

#include <engine/core/Engine.h>
#include <engine/tween/Tween.h>

#include <memory>
#include <vector>

namespace engine {

struct TweenState {
  enum class Kind { Move, LocalRotate, LocalRotateBy };
  Kind kind = Kind::Move;
  RotateMode mode = RotateMode::Shortest;
  Ease ease = Ease::OutQuad;
  Transform* target = nullptr;
  Vec3 to{0, 0, 0};
  Vec3 fromVector{0, 0, 0};  // position or Euler reading at the start
  Quat fromRotation{1, 0, 0, 0};
  float applied = 0;     // LocalRotateBy: the eased share of `to` already added
  double createdAt = 0;  // game time
  double delay = 0;
  double duration = 0;
  bool started = false;
  bool done = false;
};

class TweenSystem : public FrameSystem {
 public:
  explicit TweenSystem(Engine& engine) : engine_(engine) {}

  static void Install(Engine& engine);

  Tween Add(TweenState state);
  void KillAll(const Transform& target);
  std::size_t ActiveCount() const;

  void Tweens() override;
  void ObjectDestroyed(GameObject& object) override;

 private:
  void Step(TweenState& t, double now);

  Engine& engine_;
  std::vector<std::shared_ptr<TweenState>> tweens_;  // in the order they were started
};

}  // namespace engine
