/*
 * Keeps the list of enabled colliders that ray casts read; the entries are weak, so Remove also
 * sweeps out those whose collider is gone.
 */
#include <engine/physics/PhysicsSystem.h>

#include <engine/physics/Collider.h>

#include <algorithm>

namespace engine {

void PhysicsSystem::Install(Engine& engine) { engine.AddSystem(std::make_shared<PhysicsSystem>()); }

void PhysicsSystem::Add(Collider* collider) { enabled_.emplace_back(collider); }

void PhysicsSystem::Remove(Collider* collider) {
  std::erase_if(enabled_, [collider](const Weak<Collider>& w) {
    Collider* c = w.get();
    return !c || c == collider;
  });
}

}  // namespace engine
