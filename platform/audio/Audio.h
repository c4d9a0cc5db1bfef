#pragma once
// Decoded audio as interleaved float samples in [-1, 1].

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct AudioClip {
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved, channels per frame
  double Seconds() const;
};

// A RIFF/WAVE file (any sample format libsndfile reads in it), decoded from
// memory. A WAV without samples gives an empty clip. nullopt with a reason in
// *error (if given) for anything that is not a readable WAV.
std::optional<AudioClip> DecodeWav(std::string_view bytes, std::string* error);

// What a decoded clip may cost. A header that declares more is refused
// before any sample is read; a header that hides its length is stopped as
// soon as the samples read pass a bound, so nothing past them is ever held.
struct AudioLimits {
  double maxSeconds = 0;                         // 0: no bound
  std::uint64_t maxSampleBytes = 0;              // of decoded float samples; 0: no bound
  const std::atomic<bool>* cancelled = nullptr;  // checked between chunks; set, the decode stops
};

struct WavDecode {
  std::optional<AudioClip> clip;  // nullopt on any failure
  std::string error;              // why there is no clip
  bool overLimit = false;         // a readable WAV refused for its length or size
};

WavDecode DecodeWavWithin(std::string_view bytes, const AudioLimits& limits);

}  // namespace platform
