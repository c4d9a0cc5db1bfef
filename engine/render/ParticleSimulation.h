#pragma once
// Steps every particle system once a frame, in the tween step, on the game
// clock (a time scale of 0 holds them).

#include <engine/core/Engine.h>

#include <memory>
#include <vector>

namespace engine {

class ParticleSystem;

class ParticleSimulation : public FrameSystem {
 public:
  explicit ParticleSimulation(Engine& engine) : engine_(engine) {}

  static void Install(Engine& engine);

  void Add(ParticleSystem* system);
  void Tweens() override;

 private:
  struct Entry {
    ParticleSystem* system;
    std::weak_ptr<const void> life;  // expires with the component
  };
  Engine& engine_;
  std::vector<Entry> systems_;
};

}  // namespace engine
