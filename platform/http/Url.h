#pragma once
// An absolute http:// or https:// URL taken apart: the one reading of URLs
// for settings and for the client's redirect check. Nothing is decoded or
// normalised besides the case of scheme and host, so two spellings of one
// host (a name and its address, "127.1" and "127.0.0.1") stay two origins.
//
// Refused: other schemes, spaces and control bytes anywhere, an empty host,
// a host of other than letters, digits and ".-_~%" (or a bracketed IPv6
// address of hex digits, ':' and '.'), a port outside 1 to 65535, a user part
// of other than the characters URLs allow there.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Url {
 public:
  [[nodiscard]] static std::optional<Url> Parse(std::string_view text);

  [[nodiscard]] const std::string& text() const { return text_; }  // as given
  [[nodiscard]] bool HasUserInfo() const { return hasUserInfo_; }
  [[nodiscard]] bool HasQueryOrFragment() const { return hasQueryOrFragment_; }
  // scheme://host:port, lower case, the scheme's port when none is given.
  [[nodiscard]] std::string Origin() const;

 private:
  std::string text_;
  std::string scheme_;  // "http" or "https"
  std::string host_;    // as written, IPv6 brackets included
  int port_ = 0;        // 0: the scheme's
  bool hasUserInfo_ = false;
  bool hasQueryOrFragment_ = false;
};

}  // namespace platform
