/*
 * Formats a time point in the device's time zone by replacing tokens in a pattern, and supplies
 * the clock that such strings are made from.
 */
#include <runtime/common/LocalTime.h>

#include <ctime>

#include <fmt/format.h>

namespace runtime {

std::string FormatLocalTime(std::chrono::system_clock::time_point t, std::string_view pattern) {
  using namespace std::chrono;
  // Rounds down rather than toward zero, so the milliseconds stay within 0 to 999 even before
  // 1970: -0.25 s becomes -1 s and 750 ms.
  auto whole = floor<seconds>(t);
  auto millis = duration_cast<milliseconds>(t - whole).count();
  std::time_t secs = system_clock::to_time_t(whole);
  std::tm tm{};
  localtime_r(&secs, &tm);

  struct Token {
    std::string_view text;
    int value;
    int width;
  };
  const Token tokens[] = {
      {"yyyy", tm.tm_year + 1900, 4}, {"fff", static_cast<int>(millis), 3},
      {"MM", tm.tm_mon + 1, 2},       {"dd", tm.tm_mday, 2},
      {"HH", tm.tm_hour, 2},          {"mm", tm.tm_min, 2},
      {"ss", tm.tm_sec, 2},
  };

  std::string out;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const Token* match = nullptr;
    for (const Token& token : tokens) {
      // Near the end substr returns a shorter piece, which simply fails to match.
      if (pattern.substr(pos, token.text.size()) == token.text) {
        match = &token;
        break;
      }
    }
    if (match) {
      // The width comes from the token: month 7 under "MM" gives "07".
      out += fmt::format("{:0{}d}", match->value, match->width);
      pos += match->text.size();
    } else {
      out.push_back(pattern[pos++]);
    }
  }
  return out;
}

WallClock SystemWallClock() {
  return [] { return std::chrono::system_clock::now(); };
}

std::string LocalTimeNow(const WallClock& clock) {
  // An empty clock falls back to the system's, since calling an empty std::function throws.
  return FormatLocalTime(clock ? clock() : std::chrono::system_clock::now(), "yyyy-MM-dd HH:mm:ss");
}

}  // namespace runtime
