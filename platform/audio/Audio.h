#pragma once
// Decoded audio as interleaved float samples in [-1, 1].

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

}  // namespace platform
