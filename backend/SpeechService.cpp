/*
 * Answers text-to-speech requests on the simulator by checking the form fields in turn and handing
 * the text to a speech plugin. Install binds the route to Answer, which stops at the first field
 * that fails and reports it as JSON. Otherwise Synthesise gets the plugin's table through the
 * loader, has it speak into a sample buffer and wraps the samples as WAV.
 */
#include <backend/SpeechService.h>

#include <backend/SpeechPlugin.h>
#include <platform/audio/WavWriter.h>
#include <platform/loader/PluginLoader.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace backend {

namespace {

constexpr std::size_t kMaxCuid = 60;
constexpr std::size_t kMaxTexBytes = 1024;

// The voice variants the service's voice numbers stand for.
std::string Variant(const std::string& per) {
  // A missing number counts as "0". Numbers not listed, such as "2", fall to the hash, which gives
  // the same voice for the same string within a run.
  if (per.empty() || per == "0") return "f2";
  if (per == "1") return "m3";
  if (per == "3") return "m1";
  if (per == "4") return "f4";
  if (per == "5") return "f5";
  static const char* kOthers[] = {"f1", "f3", "m2", "m4"};
  return kOthers[std::hash<std::string>{}(per) % 4];
}

bool AllDigits(const std::string& s) {
  // An empty string passes, so a request may leave per out and gets voice f2.
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsBlank(const std::string& s) {
  // Read as signed char, the bytes of Chinese characters would be negative and count as blank,
  // hence unsigned.
  for (unsigned char c : s)
    if (c > ' ') return false;
  return true;
}

Response Error(int code, const std::string& message) {
  static std::atomic<long> serial{0};
  nlohmann::json body = {{"err_no", code}, {"err_msg", message}, {"sn", "sim-" + std::to_string(++serial)}, {"idx", 1}};
  return Response{200, body.dump(), "application/json"};
}

}  // namespace

void SpeechService::Install(Simulator& simulator) {
  simulator.Route("GET", kSpeechPath, [this](const Request& r) { return Answer(r); });
}

Response SpeechService::Answer(const Request& r) const {
  if (r.FormValue("tok").empty() || r.FormValue("tok") != token_)
    return Error(502, "access token invalid or no longer valid");
  if (r.FormValue("lan") != "zh") return Error(501, "lan param error: only zh");
  if (r.FormValue("ctp") != "1") return Error(501, "ctp param error: only 1");
  if (r.FormValue("aue") != "6") return Error(501, "aue param error: only 6 (wav) is served");
  const std::string cuid = r.FormValue("cuid");
  if (cuid.empty() || cuid.size() > kMaxCuid) return Error(501, "cuid param error");
  const std::string per = r.FormValue("per");
  if (!AllDigits(per)) return Error(501, "per param error");
  const std::string tex = r.FormValue("tex");
  if (IsBlank(tex)) return Error(501, "tex param error: empty text");
  // The limit counts bytes: at three bytes a character, 341 characters make 1023 and pass, 342
  // make 1026 and fail.
  if (tex.size() > kMaxTexBytes) return Error(501, "tex param error: text too long");
  std::string error;
  auto wav = Synthesise(tex, per, &error);
  if (!wav) return Error(503, "synthesis failed: " + error);
  return Response{200, std::move(*wav), "audio/wav"};
}

std::optional<std::string> SpeechService::Synthesise(const std::string& text, const std::string& per,
                                                     std::string* error) {
  void* entry = platform::PluginEntry(kSpeechPluginName, kSpeechPluginEntry, error);
  if (!entry) return std::nullopt;
  const SpeechPlugin* plugin = reinterpret_cast<SpeechPluginEntry>(entry)();
  std::vector<std::int16_t> samples;
  const int rate = plugin->speak(text, "cmn+" + Variant(per), &samples, error);
  if (rate <= 0) return std::nullopt;
  return platform::EncodeWav16(rate, 1, std::span<const std::int16_t>(samples));
}

}  // namespace backend
