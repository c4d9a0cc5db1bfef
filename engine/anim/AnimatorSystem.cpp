/*
 * Holds plain pointers to the animators that registered themselves and advances each by the
 * frame's deltaTime; an animator must call Remove before it dies.
 */
#include <engine/anim/AnimatorSystem.h>

#include <engine/anim/Animator.h>

#include <algorithm>

namespace engine {

void AnimatorSystem::Install(Engine& engine) { engine.AddSystem(std::make_shared<AnimatorSystem>(engine)); }

// A second entry would advance the animator twice a frame.
void AnimatorSystem::Add(Animator* animator) {
  if (std::find(animators_.begin(), animators_.end(), animator) == animators_.end()) animators_.push_back(animator);
}

void AnimatorSystem::Remove(Animator* animator) {
  animators_.erase(std::remove(animators_.begin(), animators_.end(), animator), animators_.end());
}

void AnimatorSystem::Tweens() {
  double dt = engine_.time().deltaTime;
  for (Animator* a : animators_) a->Advance(dt);
}

}  // namespace engine
