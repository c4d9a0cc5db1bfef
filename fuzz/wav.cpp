// The WAV decoder of the speech clips.

#include <fuzz/FuzzSupport.h>

#include <platform/audio/Audio.h>

// Aborts if the decoded samples do not divide into whole frames; testing channels first keeps the
// modulo from dividing by zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto clip = platform::DecodeWav(fuzz::Text(data, size), &error);
  if (clip && clip->channels > 0 && clip->samples.size() % static_cast<std::size_t>(clip->channels) != 0) std::abort();
  return 0;
}
