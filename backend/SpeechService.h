#pragma once
// The text-to-speech service on a Simulator, as the viewer calls it:
//
// GET /text2audio?tex=...&lan=zh&cuid=...&ctp=1&aue=6&per=...&tok=...
//
// checks what a real service checks and answers a failure as a JSON body
// with status 200, {"err_no": N, "err_msg": "...", "sn": "...", "idx": 1}:
//   502  tok missing or not the service's token
//   501  lan not "zh", ctp not "1", aue not "6" (only WAV is served here), a
//        missing or overlong cuid, a per that is not a number, an empty or
//        overlong tex
//   503  the synthesiser failed
// Otherwise it answers audio/wav: the text spoken in Mandarin by espeak-ng
// at 22050 Hz, 16-bit mono, as long as the text takes to say. `per` picks a
// voice variant. The simulator's faults and request log cover this route.

#include <backend/Simulator.h>

#include <optional>
#include <string>

namespace backend {

inline constexpr char kSpeechPath[] = "/text2audio";

class SpeechService {
 public:
  explicit SpeechService(std::string token) : token_(std::move(token)) {}

  void Install(Simulator& simulator);  // the service must outlive the simulator's running
  Response Answer(const Request& request) const;

  // The text as espeak-ng speaks it in the voice variant of `per`: a WAV
  // file, or nothing with the reason in *error.
  static std::optional<std::string> Synthesise(const std::string& text, const std::string& per, std::string* error);

 private:
  std::string token_;
};

}  // namespace backend
