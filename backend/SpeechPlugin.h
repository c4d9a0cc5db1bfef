#pragma once
// What the speech plugin offers: espeak-ng behind SpeechService::Synthesise,
// loaded only when the simulator first speaks. Built from this tree with the
// same compiler, so the table passes C++ types; the entry's name carries the
// table's version.

#include <cstdint>
#include <string>
#include <vector>

namespace backend {

struct SpeechPlugin {
  // Speaks UTF-8 `text` in espeak-ng's voice `voice` into *samples (16-bit
  // mono); the sample rate, or 0 with the reason in *error.
  int (*speak)(const std::string& text, const std::string& voice, std::vector<std::int16_t>* samples,
               std::string* error);
};

inline constexpr char kSpeechPluginName[] = "speech";
inline constexpr char kSpeechPluginEntry[] = "vstudio_speech_plugin_1";
using SpeechPluginEntry = const SpeechPlugin* (*)();

}  // namespace backend
