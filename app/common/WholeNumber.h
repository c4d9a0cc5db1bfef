#pragma once
// The one reading of whole numbers given by a person (flags, settings): the
// decimal digits alone, a '-' before them for a negative one, from min to max.

#include <charconv>
#include <optional>
#include <string_view>

namespace app {

template <class T>
[[nodiscard]] std::optional<T> ParseWholeNumber(std::string_view text, T min, T max) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace app
