#pragma once
// Text is counted and cut in UTF-16 code units, as the host platform
// does, while strings here are UTF-8. These functions bridge the two without
// ever splitting a UTF-8 sequence. An invalid byte counts as one unit (as its
// U+FFFD replacement would) and is kept as is.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

std::size_t Utf16Length(std::string_view utf8);

// Longest prefix of at most `units` code units; a character needing two units
// is left out whole rather than split.
std::string Utf16Prefix(std::string_view utf8, std::size_t units);

// Up to `count` units from unit offset `start`. A character straddling either
// end is left out, so the result may be shorter than asked.
std::string Utf16Substring(std::string_view utf8, std::size_t start, std::size_t count);

// One string per character (per invalid byte where the input is broken).
std::vector<std::string> SplitUtf8Chars(std::string_view utf8);

// Appends the UTF-8 form of a code point; surrogates and values above
// U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace engine
