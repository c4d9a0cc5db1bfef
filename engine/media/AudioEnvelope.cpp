#include <engine/media/AudioEnvelope.h>

#include <engine/media/AudioSource.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Below this the mouth counts as shut, so a silence holds exactly still
// instead of creeping towards 0 for ever.
constexpr float kShut = 1e-3f;
}  // namespace

float AudioEnvelope::Opening(float level) const {
  if (!(level > settings_.floor)) return 0;  // a NaN too
  const float span = settings_.full - settings_.floor;
  if (!(span > 0)) return 1;
  return std::clamp((level - settings_.floor) / span, 0.0f, 1.0f);
}

float AudioEnvelope::Follow(const AudioSource* source, double realDt) {
  if (!(realDt > 0)) return value_;
  const bool playing = source && source->isPlaying();
  const float target = playing ? Opening(source->Level(settings_.window)) : 0.0f;
  const double tau = !playing ? settings_.shut : target > value_ ? settings_.attack : settings_.release;
  // Exact for any frame time, so the envelope does not depend on the frame rate.
  const float follow = tau > 0 ? static_cast<float>(1.0 - std::exp(-realDt / tau)) : 1.0f;
  value_ += (target - value_) * follow;
  if (value_ < kShut) value_ = 0;
  return value_;
}

}  // namespace engine
