#pragma once
// Decoded audio for an AudioSource. Made from a WAV file's bytes (a speech
// answer); a clip that could not be decoded still exists, with no samples
// and the reason, so a source playing it simply is not playing.

#include <platform/audio/Audio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioClip {
 public:
  // Never nullptr; check loaded() and error(). A WAV past `limits` is not
  // decoded (overLimit()).
  static std::shared_ptr<AudioClip> FromWav(std::string_view bytes, std::string name = {},
                                            const platform::AudioLimits& limits = {});
  // From interleaved float samples in [-1, 1] (tests, generated sounds).
  static std::shared_ptr<AudioClip> FromSamples(int frequency, int channels, std::vector<float> samples,
                                                std::string name = {});

  const std::string& name() const { return name_; }
  bool loaded() const { return loaded_; }              // decoded; it may still have no samples
  const std::string& error() const { return error_; }  // why it was not decoded
  bool overLimit() const { return overLimit_; }        // a WAV refused for its length or size
  int frequency() const { return frequency_; }         // frames per second; 0 when not decoded
  int channels() const { return channels_; }
  std::int64_t samples() const { return frames_; }  // frames, as engines count them
  double length() const { return frequency_ > 0 ? static_cast<double>(frames_) / frequency_ : 0.0; }
  bool playable() const { return frames_ > 0; }
  // The mono value at `seconds` from the start, channels averaged and
  // neighbouring frames interpolated; 0 outside the clip.
  float MonoAt(double seconds) const;
  // The root mean square of the mono signal over the frames in
  // [from, to) seconds; what lies outside the clip counts as silence.
  float Rms(double from, double to) const;

 private:
  float Mono(std::int64_t frame) const;

  std::string name_;
  bool loaded_ = false;
  std::string error_;
  bool overLimit_ = false;
  int frequency_ = 0;
  int channels_ = 0;
  std::int64_t frames_ = 0;
  std::vector<float> data_;  // interleaved
};

}  // namespace engine
