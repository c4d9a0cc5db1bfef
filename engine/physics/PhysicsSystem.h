#pragma once
// The colliders that take part in ray casts: those between their OnEnable and
// OnDisable, in that order, so a cast need not walk every object. Kept by the
// colliders themselves.

#include <engine/core/Engine.h>
#include <engine/core/Weak.h>

#include <vector>

namespace engine {

class Collider;

class PhysicsSystem : public FrameSystem {
 public:
  static void Install(Engine& engine);
  void Add(Collider* collider);     // from its OnEnable
  void Remove(Collider* collider);  // from its OnDisable; entries of colliders gone go too
  const std::vector<Weak<Collider>>& enabledColliders() const { return enabled_; }

 private:
  std::vector<Weak<Collider>> enabled_;
};

}  // namespace engine
