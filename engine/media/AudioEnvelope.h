#pragma once
// How open a speaker's mouth is from the sound an audio source plays: the
// RMS over a short window at the play position, mapped to 0..1 between a
// noise floor and a full level, followed quickly while it rises and more
// slowly while it falls. It reads the samples as they play, so it follows
// any voice, falls in pauses and shuts once nothing plays (the clip over,
// the source paused). Driven on real time, as the audio is.

namespace engine {

class AudioSource;

struct AudioEnvelopeSettings {
  double window = 0.025;   // seconds of sound the loudness is measured over
  double attack = 0.015;   // time constant, seconds, while the opening rises
  double release = 0.060;  // while it falls between syllables and words
  // While nothing plays: a sentence that ends loud still shuts within 0.1 s.
  double shut = 0.020;
  float floor = 0.01f;  // RMS at or below which the opening is 0: breath, hiss
  float full = 0.3f;    // RMS at which it is 1: a loud vowel
};

class AudioEnvelope {
 public:
  AudioEnvelope() = default;
  explicit AudioEnvelope(const AudioEnvelopeSettings& settings) : settings_(settings) {}

  // Follows `source` over `realDt` seconds; nullptr is silence. The opening.
  float Follow(const AudioSource* source, double realDt);
  void Close() { value_ = 0; }  // shut at once

  float value() const { return value_; }  // 0 closed to 1 fully open
  float Opening(float level) const;       // the target for an RMS, unsmoothed
  const AudioEnvelopeSettings& settings() const { return settings_; }

 private:
  AudioEnvelopeSettings settings_;
  float value_ = 0;
};

}  // namespace engine
