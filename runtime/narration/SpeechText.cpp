/*
 * Cuts narration text into sentences and builds the request URL for one of them. SplitSentences
 * keeps empty pieces, so a caller filters them with IsBlankSentence. SpeechRequestUrl puts the
 * base address before the result of SpeechQuery; neither checks its settings, which is what
 * MissingSpeechSettings is for.
 */
#include <runtime/narration/SpeechText.h>

#include <platform/http/HttpClient.h>

#include <array>

namespace runtime {

namespace {

constexpr std::array<std::string_view, 11> kSeparators = {
    "。", "，", "：", "；", ",", ":", ";", "?", "？", " ", "、",
};

constexpr std::string_view kIdeographicSpace = "\u3000";

// Byte-wise matching is safe: in UTF-8 an ASCII byte never occurs inside a
// longer character, and a lead byte never follows as a continuation.
std::size_t SeparatorAt(std::string_view text, std::size_t pos) {
  // No separator is a prefix of another, so the order of the table does not affect the match.
  for (std::string_view sep : kSeparators)
    if (text.substr(pos, sep.size()) == sep) return sep.size();
  return 0;
}

}  // namespace

std::vector<std::string> SplitSentences(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (std::size_t n = SeparatorAt(text, pos)) {
      // "Hi, you" gives "Hi" at the comma, then an empty piece at the space, since start already
      // stands there; "you" comes from the last line.
      pieces.emplace_back(text.substr(start, pos - start));
      pos += n;
      start = pos;
    } else {
      ++pos;
    }
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

bool IsBlankSentence(std::string_view s) {
  while (!s.empty()) {
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    if (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r')) {
      s.remove_prefix(1);
    } else if (s.substr(0, kIdeographicSpace.size()) == kIdeographicSpace) {
      s.remove_prefix(kIdeographicSpace.size());
    } else {
      return false;
    }
  }
  return true;
}

std::vector<std::string> MissingSpeechSettings(const SpeechSettings& s) {
  std::vector<std::string> missing;
  if (s.url.empty()) missing.push_back("speech");
  if (s.cuid.empty()) missing.push_back("speechCuid");
  if (s.token.empty()) missing.push_back("speechToken");
  return missing;
}

std::string SpeechQuery(std::string_view sentence, const SpeechSettings& s) {
  // The "+" is joined on outside FormEncode, which would otherwise escape it.
  return platform::FormEncode({{"tex", std::string(sentence)}}) + "+&" +
         platform::FormEncode(
             {{"lan", "zh"}, {"cuid", s.cuid}, {"ctp", "1"}, {"aue", "6"}, {"per", s.voice}, {"tok", s.token}});
}

std::string SpeechRequestUrl(std::string_view sentence, const SpeechSettings& s) {
  // Strips all trailing slashes, so exactly one stands before text2audio.
  std::string base = s.url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/text2audio?" + SpeechQuery(sentence, s);
}

}  // namespace runtime
