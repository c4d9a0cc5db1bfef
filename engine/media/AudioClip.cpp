/*
 * Builds clips from WAV bytes or from raw samples and reads them back as one mono signal. Both
 * factories return a clip even on failure, with the reason in error_ and no frames, so the readers
 * give 0 for it. A frame is one sample per channel, stored side by side; MonoAt and Rms turn
 * seconds into frame numbers and read them through Mono.
 */
#include <engine/media/AudioClip.h>

#include <algorithm>
#include <cmath>

namespace engine {

std::shared_ptr<AudioClip> AudioClip::FromWav(std::string_view bytes, std::string name,
                                              const platform::AudioLimits& limits) {
  auto clip = std::make_shared<AudioClip>();
  clip->name_ = std::move(name);
  platform::WavDecode result = platform::DecodeWavWithin(bytes, limits);
  if (!result.clip) {
    clip->error_ = std::move(result.error);
    clip->overLimit_ = result.overLimit;
    return clip;
  }
  platform::AudioClip& decoded = *result.clip;
  clip->loaded_ = true;
  clip->frequency_ = decoded.sampleRate;
  clip->channels_ = decoded.channels;
  // Counted before the samples are moved out below: 10 samples in 2 channels are 5 frames.
  clip->frames_ = static_cast<std::int64_t>(decoded.samples.size() / static_cast<std::size_t>(decoded.channels));
  clip->data_ = std::move(decoded.samples);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(int frequency, int channels, std::vector<float> samples,
                                                  std::string name) {
  auto clip = std::make_shared<AudioClip>();
  clip->name_ = std::move(name);
  if (frequency <= 0 || channels <= 0) {
    clip->error_ = "A clip needs a positive frequency and channel count.";
    return clip;
  }
  clip->loaded_ = true;
  clip->frequency_ = frequency;
  clip->channels_ = channels;
  clip->frames_ = static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(channels));
  // Drops an incomplete last frame: 7 samples in 2 channels become 3 frames, and 6 samples are
  // kept.
  samples.resize(static_cast<std::size_t>(clip->frames_) * static_cast<std::size_t>(channels));
  clip->data_ = std::move(samples);
  return clip;
}

// `frame` must lie in [0, frames_); both callers limit it before they call.
float AudioClip::Mono(std::int64_t frame) const {
  float sum = 0;
  const std::size_t base = static_cast<std::size_t>(frame) * static_cast<std::size_t>(channels_);
  for (int c = 0; c < channels_; ++c) sum += data_[base + static_cast<std::size_t>(c)];
  return sum / static_cast<float>(channels_);
}

float AudioClip::MonoAt(double seconds) const {
  if (frames_ <= 0 || seconds < 0) return 0;
  const double position = seconds * frequency_;
  const auto first = static_cast<std::int64_t>(std::floor(position));
  if (first >= frames_) return 0;
  const float a = Mono(first);
  // The last frame has no neighbour to blend towards, so it holds its own value.
  const float b = first + 1 < frames_ ? Mono(first + 1) : a;
  const auto f = static_cast<float>(position - static_cast<double>(first));
  return a + (b - a) * f;
}

float AudioClip::Rms(double from, double to) const {
  if (frequency_ <= 0 || !(to > from)) return 0;
  // Rounding both ends up lets adjoining windows share no frame: at 10 frames per second, [0,
  // 0.25) takes frames 0 to 2 and [0.25, 0.5) takes 3 and 4.
  const auto first = static_cast<std::int64_t>(std::ceil(from * frequency_));
  const auto end = static_cast<std::int64_t>(std::ceil(to * frequency_));
  if (end <= first) return 0;
  double sum = 0;
  for (std::int64_t k = std::max<std::int64_t>(first, 0); k < std::min(end, frames_); ++k) {
    const double v = Mono(k);
    sum += v * v;
  }
  // Divided by the whole window, not by the frames read: a constant 1 with half of the window
  // before the start gives the root of 0.5, about 0.71.
  return static_cast<float>(std::sqrt(sum / static_cast<double>(end - first)));
}

}  // namespace engine
