#pragma once
// The double tap on the 3D view: two presses less than 0.4 seconds of real
// time apart like the studio (through "FabulousButton") and play the burst of
// the particle system on this object. Presses on the UI neither count nor
// reset the timing.

#include <runtime/audience/BackendCall.h>
#include <runtime/common/Switch.h>

#include <engine/core/Component.h>

#include <limits>

namespace engine {
class ParticleSystem;
}

namespace runtime {

class FabulousParticle : public engine::Component {
  VSTUDIO_COMPONENT(FabulousParticle)
 public:
  void Start() override;
  void Update() override;

  engine::ParticleSystem* L = nullptr;
  Switch fabulous = Switch::Unchanged;  // the like feature switch, "fabulous"
  // Presses in half seconds of real time. The last one starts far in the
  // past, so a single press just after start-up is no double tap.
  double t1 = -std::numeric_limits<double>::infinity();
  double t2 = -std::numeric_limits<double>::infinity();

 private:
  OnceErrors once_;
};

}  // namespace runtime
