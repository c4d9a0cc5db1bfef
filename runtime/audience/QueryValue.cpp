/*
 * Percent-encodes one query value byte by byte, keeping letters, digits and a fixed set of marks.
 */
#include <runtime/audience/QueryValue.h>

#include <cctype>

namespace runtime {

std::string EscapeQueryValue(std::string_view value) {
  static constexpr std::string_view kKept = "-._~:/[]@!$'()*,;";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    // std::isalnum is undefined for negative values, which a plain char holding a UTF-8 byte can
    // have.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || kKept.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      // The high four bits pick the first digit and the low four the second, so "&" (0x26) becomes
      // "%26".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace runtime
