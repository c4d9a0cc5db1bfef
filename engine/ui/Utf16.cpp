/*
 * Walks UTF-8 text while counting the UTF-16 units each character would take. NextChar does the
 * decoding for counting, cutting and splitting, so all of them agree on where characters begin and
 * on what is invalid. It consumes at least one byte per call, which is what ends their loops;
 * callers must pass a position inside the text. AppendUtf8 goes the other way, from code point to
 * bytes.
 */
#include <engine/ui/Utf16.h>

namespace engine {

namespace {

struct Char {
  std::size_t bytes;  // length of the sequence, 1 for an invalid byte
  std::size_t units;  // UTF-16 code units it takes
};

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Strict decoding: overlong forms, surrogates and values above U+10FFFF are
// invalid, as is a truncated sequence.
Char NextChar(std::string_view s, std::size_t pos) {
  constexpr Char kInvalid{1, 1};
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  unsigned char lead = at(0);
  std::size_t length;
  char32_t cp;
  if (lead < 0x80) return {1, 1};
  // 0xC0 and 0xC1 could only start overlong forms, so they are refused here and the later overlong
  // check needs no two-byte case.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return kInvalid;
  }
  // Must precede the loop, which reads the continuation bytes without checking bounds.
  if (pos + length > s.size()) return kInvalid;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(at(i))) return kInvalid;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (at(i) & 0x3F);
  }
  if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000)) return kInvalid;
  if (cp >= 0xD800 && cp <= 0xDFFF) return kInvalid;
  // A lead of 0xF4 can still reach 0x13FFFF.
  if (cp > 0x10FFFF) return kInvalid;
  // Four-byte sequences are exactly the code points above U+FFFF, which take a surrogate pair in
  // UTF-16.
  return {length, length == 4 ? 2u : 1u};
}

}  // namespace

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    Char c = NextChar(utf8, pos);
    pos += c.bytes;
    units += c.units;
  }
  return units;
}

std::string Utf16Substring(std::string_view utf8, std::size_t start, std::size_t count) {
  std::size_t pos = 0;
  std::size_t unit = 0;
  // Skips whole characters, so a start inside a pair moves past it: for a one-unit, a two-unit and
  // a one-unit character, start 2 begins at the third. A start past the end gives an empty string.
  while (pos < utf8.size() && unit < start) {
    Char c = NextChar(utf8, pos);
    pos += c.bytes;
    unit += c.units;
  }
  std::size_t begin = pos;
  std::size_t taken = 0;
  while (pos < utf8.size()) {
    Char c = NextChar(utf8, pos);
    // Stops at the first character that doesn't fit, even if a narrower one follows, so the result
    // stays contiguous.
    if (taken + c.units > count) break;
    pos += c.bytes;
    taken += c.units;
  }
  return std::string(utf8.substr(begin, pos - begin));
}

std::string Utf16Prefix(std::string_view utf8, std::size_t units) { return Utf16Substring(utf8, 0, units); }

std::vector<std::string> SplitUtf8Chars(std::string_view utf8) {
  std::vector<std::string> chars;
  for (std::size_t pos = 0; pos < utf8.size();) {
    Char c = NextChar(utf8, pos);
    chars.emplace_back(utf8.substr(pos, c.bytes));
    pos += c.bytes;
  }
  return chars;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // The replacement then takes the three-byte branch and comes out as EF BF BD.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace engine
