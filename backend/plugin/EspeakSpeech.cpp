/*
 * Speak turns text into 16-bit samples under a process-wide lock, while espeak-ng hands the audio
 * back in chunks to Collect. The exported C symbol gives out a static table holding Speak.
 */
#include <backend/SpeechPlugin.h>

#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace backend {

namespace {

// espeak-ng keeps one synthesiser per process.
std::mutex& EspeakMutex() {
  static std::mutex m;
  return m;
}

int EspeakRate() {
  // Runs once; a failed start is remembered too, so later calls get the same error value without a
  // retry.
  static int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  return rate;
}

int Collect(short* wav, int count, espeak_EVENT* events) {
  // espeak-ng marks the end of synthesis with a null wav.
  if (wav && count > 0 && events) {
    auto* out = static_cast<std::vector<std::int16_t>*>(events->user_data);
    if (out) out->insert(out->end(), wav, wav + count);
  }
  // Zero lets synthesis go on; 1 would abort it.
  return 0;
}

// Returns the sample rate in Hz, or 0 with the reason in error; samples are appended, not
// replaced.
int Speak(const std::string& text, const std::string& voice, std::vector<std::int16_t>* samples, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return 0;
  };
  std::lock_guard lock(EspeakMutex());
  const int rate = EspeakRate();
  if (rate <= 0) return fail("espeak-ng cannot start (is espeak-ng-data installed?)");
  espeak_SetSynthCallback(Collect);
  if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) return fail("espeak-ng has no voice " + voice);
  // The size counts the terminating zero; samples comes back to Collect as user_data.
  espeak_ERROR result =
      espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, samples);
  if (result != EE_OK) return fail("espeak-ng could not speak the text");
  espeak_Synchronize();
  return rate;
}

}  // namespace

}  // namespace backend

extern "C" __attribute__((visibility("default"))) const backend::SpeechPlugin* vstudio_speech_plugin_1() {
  static const backend::SpeechPlugin table{&backend::Speak};
  return &table;
}
