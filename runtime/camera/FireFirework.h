#pragma once
// Three particle fireworks fired in volleys: PlayFirework starts the three
// patterns on repeating timers, and once pattern 1 has fired `volleysWanted`
// volleys every timer of the component is cancelled. Each shot moves its
// child ("Firework_1"...) to the pattern's x, emits one particle and gives
// the newest particle 2 s to live and a sideways speed of 3.

#include <runtime/camera/SceneRefs.h>

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/render/ParticleSystem.h>

#include <string>
#include <vector>

namespace runtime {

class FireFirework : public engine::Component {
  VSTUDIO_COMPONENT(FireFirework)
 public:
  static void Bind(engine::Handlers<FireFirework>& h);
  void Start() override;
  void Update() override;

  void PlayFireStart(const std::string& type);  // "play" shows the fireworks, "stop" hides them
  void PlayFirework(float time);                // the three patterns after 1 s, then every `time` s
  void FireworkCount(float count);
  void Firework_1();
  void Firework_2();
  void Firework_3();

  std::vector<engine::Weak<engine::ParticleSystem>> firework;  // of the objects tagged "firework"
  std::vector<engine::Particle> particleBuffer;                // read-back buffer
  float volleysFired = 0;                                      // of pattern 1 so far
  float volleysWanted = 0;

 private:
  void Shot(int pattern);
  MissingReferences missing_;
};

}  // namespace runtime
