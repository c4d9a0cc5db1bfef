#pragma once
// Advances the engine's animators once a frame, in the tween step, on the
// game clock (a time scale of 0 holds every animation).

#include <engine/core/Engine.h>

#include <vector>

namespace engine {

class Animator;

class AnimatorSystem : public FrameSystem {
 public:
  explicit AnimatorSystem(Engine& engine) : engine_(engine) {}

  static void Install(Engine& engine);

  void Add(Animator* animator);
  void Remove(Animator* animator);
  void Tweens() override;
  std::size_t size() const { return animators_.size(); }  // animators advanced each frame

 private:
  Engine& engine_;
  std::vector<Animator*> animators_;  // awake, not yet destroyed
};

}  // namespace engine
