/*
 * Turns colour text into float channels: text with a leading '#' is read digit by digit, anything
 * else is looked up in a constant table of names. Both paths end in bytes divided by 255, and text
 * that fits neither gives nullopt. Nothing is kept between calls.
 */
#include <engine/core/HtmlColor.h>

#include <array>
#include <cstdint>

namespace engine {

namespace {

struct NamedColor {
  std::string_view name;
  std::uint32_t rgb;
};

constexpr std::array<NamedColor, 22> kNames{{
    {"red", 0xff0000},    {"cyan", 0x00ffff},    {"blue", 0x0000ff},  {"darkblue", 0x0000a0}, {"lightblue", 0xadd8e6},
    {"purple", 0x800080}, {"yellow", 0xffff00},  {"lime", 0x00ff00},  {"fuchsia", 0xff00ff},  {"white", 0xffffff},
    {"silver", 0xc0c0c0}, {"grey", 0x808080},    {"black", 0x000000}, {"orange", 0xffa500},   {"brown", 0xa52a2a},
    {"maroon", 0x800000}, {"green", 0x008000},   {"olive", 0x808000}, {"navy", 0x000080},     {"teal", 0x008080},
    {"aqua", 0x00ffff},   {"magenta", 0xff00ff},
}};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lowers only `a`, so `b` must already be lower case, as every name in kNames is.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != b[i]) return false;
  return true;
}

}  // namespace

std::optional<Color> ParseHtmlColor(std::string_view text) {
  if (!text.empty() && text.front() == '#') {
    std::string_view digits = text.substr(1);
    std::size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    bool shortForm = n <= 4;
    std::size_t channels = shortForm ? n : n / 2;
    // Alpha stays 1 unless a fourth channel overwrites it.
    Color c{0, 0, 0, 1};
    for (std::size_t i = 0; i < channels; ++i) {
      // The short form reads one digit twice, so "#f80" gives 0xff, 0x88, 0x00; the long form
      // reads pairs.
      int hi = HexDigit(digits[shortForm ? i : 2 * i]);
      int lo = HexDigit(digits[shortForm ? i : 2 * i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c[static_cast<int>(i)] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return c;
  }
  for (const NamedColor& named : kNames) {
    if (!EqualsNoCase(text, named.name)) continue;
    // Picks one byte of 0xRRGGBB: orange, 0xffa500, shifted by 8 gives 0xa5, so green is 165 /
    // 255.
    auto byte = [&](int shift) { return static_cast<float>((named.rgb >> shift) & 0xff) / 255.0f; };
    return Color{byte(16), byte(8), byte(0), 1};
  }
  return std::nullopt;
}

}  // namespace engine
