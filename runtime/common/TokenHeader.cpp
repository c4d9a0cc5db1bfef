/*
 * Checks the header name and value character by character before a request carries them.
 */
#include <runtime/common/TokenHeader.h>

#include <algorithm>
#include <cctype>

namespace runtime {

namespace {

// The cast matters: isalnum is undefined for a negative char, which a UTF-8 byte can be.
bool IsTokenChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return kMarks.find(c) != std::string_view::npos;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Header names ignore case, so "host" is refused just as "Host" is.
bool IsUsableTokenLabel(std::string_view label) {
  if (label.empty() || !std::all_of(label.begin(), label.end(), IsTokenChar)) return false;
  for (std::string_view owned : {"Host", "Content-Length", "Transfer-Encoding", "Connection", "Content-Type", "Expect"})
    if (EqualsNoCase(label, owned)) return false;
  return true;
}

// Bytes from 0x80 up pass, so UTF-8 text is accepted, and so is an empty token.
bool IsUsableToken(std::string_view token) {
  return std::none_of(token.begin(), token.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

}  // namespace runtime
