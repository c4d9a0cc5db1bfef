#pragma once
// A particle system as state: live particles with a remaining lifetime, a
// position and a velocity in the system's own (local) space, emitted along its
// local +z at the start speed and simulated on the game clock in the frame's
// tween step while the component is active and enabled. Nothing is drawn.
//
// A run begins with Play: it emits `burst` particles at once, then `rate` per
// second for `duration` seconds (for ever when `looping`). Stop ends the
// emission; live particles go on until their lifetime is over. Emit adds
// particles at any time. There are never more than `maxParticles`.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/Types.h>
#include <engine/snapshot/SnapshotSource.h>

#include <vector>

namespace engine {

struct Particle {
  Vec3 position{0, 0, 0};
  Vec3 velocity{0, 0, 0};
  float remainingLifetime = 0;  // seconds; 0 or less: the particle dies at the next step
  float startLifetime = 0;
};

class ParticleSystem : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT(ParticleSystem)
 public:
  const char* SnapshotGroup() const override { return "particles"; }
  void WriteSnapshot(SnapshotWriter& w) const override;
  void Fields(FieldVisitor& f) override;
  void Awake() override;  // starts a run when playOnAwake

  void Play();           // a new run, unless one is still emitting
  void Stop();           // emission ends; live particles go on
  void Clear();          // every live particle goes
  void Emit(int count);  // as many as fit under maxParticles

  bool isPlaying() const { return emitting_; }  // a run is emitting
  bool IsAlive() const { return emitting_ || !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }

  // Copies up to buffer.size() live particles into the buffer; returns how many.
  int GetParticles(std::vector<Particle>& buffer) const;
  // The live particles become the first `count` of `particles` (capped by the
  // list's size and maxParticles).
  void SetParticles(const std::vector<Particle>& particles, int count);

  // The simulation step: ages and moves the particles, then emits.
  void Simulate(double gameDeltaSeconds);

  int maxParticles = 1000;
  float startLifetime = 5;  // seconds
  float startSpeed = 5;     // units per second
  float rate = 10;          // particles per second while a run emits
  int burst = 0;            // particles at the start of a run
  float duration = 5;       // seconds a run emits unless looping
  bool looping = true;
  bool playOnAwake = true;
  Color startColor{1, 1, 1, 1};  // how the particles are drawn: camera-facing quads
  float startSize = 0.25f;       // of this colour, this many world units across

 private:
  std::vector<Particle> particles_;
  bool emitting_ = false;
  double runTime_ = 0;
  double pendingEmission_ = 0;  // fractions of a particle owed by the rate
};

}  // namespace engine
