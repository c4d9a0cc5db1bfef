#pragma once
// Host texts may carry Java-style "\uXXXX" escapes; this turns them into UTF-8.

#include <string>
#include <string_view>

namespace runtime {

// Replaces each backslash + 'u'/'U' + four hex digits by the UTF-16 code unit
// it names. An escaped surrogate pair becomes one character; a lone surrogate
// becomes U+FFFD so the result stays valid UTF-8. Anything else, including a
// "\u" with fewer than four hex digits, is copied byte for byte.
std::string DecodeUnicodeEscapes(std::string_view text);

}  // namespace runtime
