/*
 * Emits, ages and moves the particles of one system. Awake, Play and Emit register the system with
 * ParticleSimulation, which then calls Simulate once a frame. Play and Stop only switch emission
 * on and off, while particles_ lives on across runs. New particles from the burst, the rate or a
 * caller go through Emit, which enforces the cap.
 */
#include <engine/render/ParticleSystem.h>

#include <engine/core/Engine.h>
#include <engine/render/ParticleSimulation.h>
#include <engine/snapshot/SnapshotWriter.h>

#include <algorithm>
#include <cmath>

namespace engine {

// Hands over the settings under their member names; the live particles and the state of the run
// stay out.
void ParticleSystem::Fields(FieldVisitor& f) {
  f("maxParticles", maxParticles);
  f("startLifetime", startLifetime);
  f("startSpeed", startSpeed);
  f("rate", rate);
  f("burst", burst);
  f("duration", duration);
  f("looping", looping);
  f("playOnAwake", playOnAwake);
  f("startColor", startColor);
  f("startSize", startSize);
}

void ParticleSystem::Awake() {
  engine().System<ParticleSimulation>().Add(this);
  if (playOnAwake) Play();
}

void ParticleSystem::Play() {
  // Registers again in case Awake has not run yet; Add ignores a system it already has.
  engine().System<ParticleSimulation>().Add(this);
  if (emitting_) return;
  emitting_ = true;
  runTime_ = 0;
  // A fraction owed by an earlier run must not leak into this one.
  pendingEmission_ = 0;
  Emit(burst);
}

void ParticleSystem::Stop() { emitting_ = false; }

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
  engine().System<ParticleSimulation>().Add(this);
  // Lowering maxParticles during play can make this negative: a cap of 10 with 12 alive gives -2,
  // and the loop below then adds nothing.
  const int room = std::max(0, maxParticles) - particleCount();
  count = std::min(count, room);
  for (int i = 0; i < count; ++i) {
    Particle p;
    p.velocity = Vec3(0, 0, startSpeed);
    p.remainingLifetime = p.startLifetime = startLifetime;
    particles_.push_back(p);
  }
}

int ParticleSystem::GetParticles(std::vector<Particle>& buffer) const {
  // The buffer is never resized; its elements past the returned count keep their old contents.
  const std::size_t n = std::min(buffer.size(), particles_.size());
  std::copy_n(particles_.begin(), n, buffer.begin());
  return static_cast<int>(n);
}

void ParticleSystem::SetParticles(const std::vector<Particle>& particles, int count) {
  // A negative count becomes 0 and so clears the system.
  const std::size_t n = static_cast<std::size_t>(
      std::clamp(count, 0, std::min(static_cast<int>(particles.size()), std::max(0, maxParticles))));
  particles_.assign(particles.begin(), particles.begin() + static_cast<std::ptrdiff_t>(n));
}

void ParticleSystem::Simulate(double dt) {
  if (dt <= 0) return;
  const float step = static_cast<float>(dt);
  // Live particles step before the emission below, so new ones start at the origin with their full
  // lifetime.
  for (Particle& p : particles_) {
    p.remainingLifetime -= step;
    p.position += p.velocity * step;
  }
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                  // Summed frame times round: ten steps of 0.1 s end a 1 s life.
                                  [](const Particle& p) { return p.remainingLifetime <= 1e-6f; }),
                   particles_.end());
  if (!emitting_) return;
  double emitTime = dt;
  if (!looping) {
    // Only the part of the step inside the duration emits: with duration 5, 4.9 s run and a step
    // of 0.2 s, that is 0.1 s.
    emitTime = std::min(dt, std::max(0.0, static_cast<double>(duration) - runTime_));
    // The last step still emits its share below, because emitting_ was tested before this.
    if (runTime_ + dt >= duration) emitting_ = false;
  }
  runTime_ += dt;
  pendingEmission_ += std::max(0.0f, rate) * emitTime;
  // At rate 10 and steps of 0.016 s, 0.16 is owed per step; the seventh reaches 1.12, emits one
  // and keeps 0.12. The small addend lets a sum that rounded to just under a whole number count as
  // whole.
  const double whole = std::floor(pendingEmission_ + 1e-9);
  pendingEmission_ -= whole;
  // The whole part is already subtracted, so particles that don't fit under the cap are dropped,
  // not owed.
  Emit(static_cast<int>(whole));
}

void ParticleSystem::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("count", particleCount());
  w.Field("playing", isPlaying());
  w.Field("maxParticles", maxParticles);
  w.Field("position", transform().position());
}

}  // namespace engine
