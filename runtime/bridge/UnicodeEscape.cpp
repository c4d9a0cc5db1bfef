/*
 * Scans for backslashes, copies the stretches between them untouched and converts each valid
 * escape to UTF-8. EscapeAt reads one code unit without moving the position, so the scan can also
 * use it to look ahead for the second half of a surrogate pair.
 */
#include <runtime/bridge/UnicodeEscape.h>

#include <runtime/common/Utf16.h>

#include <optional>

namespace runtime {

namespace {

constexpr std::size_t kEscapeLength = 6;  // "\uXXXX"
constexpr char32_t kReplacement = 0xFFFD;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an escape starting at text[pos], if there is one.
std::optional<char16_t> EscapeAt(std::string_view text, std::size_t pos) {
  // Tested first, so the indexing below stays inside the view.
  if (pos + kEscapeLength > text.size()) return std::nullopt;
  if (text[pos] != '\\' || (text[pos + 1] != 'u' && text[pos + 1] != 'U')) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = pos + 2; i < pos + kEscapeLength; ++i) {
    int digit = HexValue(text[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<char16_t>(value);
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string DecodeUnicodeEscapes(std::string_view text) {
  std::string out;
  // Six escape bytes become at most three and a pair's twelve become four, so the result never
  // outgrows this.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = text.find('\\', pos);
    if (next == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, next - pos));
    pos = next;
    std::optional<char16_t> unit = EscapeAt(text, pos);
    if (!unit) {
      // Only the backslash is consumed, so the next character gets its own turn: two backslashes
      // followed by u0041 give one backslash and an A.
      out.push_back('\\');
      ++pos;
      continue;
    }
    pos += kEscapeLength;
    if (IsHighSurrogate(*unit)) {
      // If this is not a low surrogate, pos stays in front of it and the loop decodes it
      // separately.
      std::optional<char16_t> low = EscapeAt(text, pos);
      if (low && IsLowSurrogate(*low)) {
        pos += kEscapeLength;
        // For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        char32_t cp =
            0x10000 + ((static_cast<char32_t>(*unit) - 0xD800) << 10) + (static_cast<char32_t>(*low) - 0xDC00);
        AppendUtf8(out, cp);
      } else {
        AppendUtf8(out, kReplacement);
      }
    } else if (IsLowSurrogate(*unit)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, *unit);
    }
  }
  return out;
}

}  // namespace runtime
