/*
 * Keeps a list of particle systems and advances the enabled ones by the frame's game time, after
 * dropping entries whose component is gone.
 */
#include <engine/render/ParticleSimulation.h>

#include <engine/render/ParticleSystem.h>

#include <algorithm>

namespace engine {

void ParticleSimulation::Install(Engine& engine) { engine.AddSystem(std::make_shared<ParticleSimulation>(engine)); }

void ParticleSimulation::Add(ParticleSystem* system) {
  // An expired entry can hold an address that a new component reuses, so it doesn't count as a
  // match.
  for (const Entry& e : systems_)
    if (e.system == system && !e.life.expired()) return;
  systems_.push_back({system, system->LifeToken()});
}

void ParticleSimulation::Tweens() {
  // The token is tested first, so the pointer of a component that is gone is not followed.
  systems_.erase(std::remove_if(systems_.begin(), systems_.end(),
                                [](const Entry& e) { return e.life.expired() || e.system->IsDestroyed(); }),
                 systems_.end());
  const double dt = engine_.time().deltaTime;
  // Simulate may call Add through Emit; the duplicate check there keeps systems_ from growing
  // during this loop.
  for (const Entry& e : systems_)
    if (e.system->isActiveAndEnabled()) e.system->Simulate(dt);
}

}  // namespace engine
