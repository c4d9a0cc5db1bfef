#pragma once
// The pieces of narration that need no scene: cutting a text into sentences
// and the speech service's request.

#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// Splits at each of the eleven sentence separators (。，：；,:;?？、 and the
// space); "!" and line breaks do not split. Empty pieces stay: separators in
// a row or at either end give empty sentences; no separator gives one.
std::vector<std::string> SplitSentences(std::string_view text);

// Nothing to say: empty, or only white space (line breaks, tabs, U+3000).
bool IsBlankSentence(std::string_view sentence);

struct SpeechSettings {
  std::string url;    // the service's scheme, host and port
  std::string cuid;   // client identifier
  std::string token;  // access token: secret
  std::string voice;  // `per`
};

// The names of the settings a request cannot do without, in order; empty
// when all are set.
std::vector<std::string> MissingSpeechSettings(const SpeechSettings& s);

// "tex=<sentence>+&lan=zh&cuid=...&ctp=1&aue=6&per=...&tok=...": the keys in
// this order, every value percent-encoded as UTF-8 (the voice and the
// token too, so no value can add or break a parameter), and a literal "+"
// after the sentence.
std::string SpeechQuery(std::string_view sentence, const SpeechSettings& s);
// The service's URL followed by "/text2audio?" and the query. It carries the
// token: never log it.
std::string SpeechRequestUrl(std::string_view sentence, const SpeechSettings& s);

}  // namespace runtime
