/*
 * Cuts an absolute http or https address into scheme, host and port without decoding it, and
 * reduces it to one origin string that can be compared. Parse works from the outside in: the
 * scheme, a scan for blanks and control bytes, then the authority, which loses its user part
 * before host and port are split. A refusal at any step returns nullopt, so Origin can rely on
 * what Parse stored.
 */
#include <platform/http/Url.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `prefix` must already be lower case, since only `text` is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != prefix[i]) return false;
  return true;
}

bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == '~' || c == '%';
}

// Unreserved, percent-encoded and sub-delimiters, and ':'. A '\' or the like
// would let two readers disagree on where the host begins.
bool IsUserInfoChar(char c) {
  return IsHostChar(c) || c == ':' || std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Nine characters at most keep the value within an int. from_chars stops at the first non-digit,
// so "80x" fails the end check; it does accept a minus sign, which the range check refuses.
std::optional<int> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Url> Url::Parse(std::string_view text) {
  Url url;
  if (StartsWithNoCase(text, "http://")) {
    url.scheme_ = "http";
  } else if (StartsWithNoCase(text, "https://")) {
    url.scheme_ = "https";
  } else {
    return std::nullopt;
  }
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return std::nullopt;
  const std::string_view afterScheme = text.substr(url.scheme_.size() + 3);
  // Cutting here first keeps an '@' or ':' in the path or query from being taken for part of the
  // authority.
  std::string_view authority = afterScheme.substr(0, afterScheme.find_first_of("/?#"));
  url.hasQueryOrFragment_ = afterScheme.find_first_of("?#") != std::string_view::npos;

  // The last '@' ends the user part. An earlier one falls in the checked range and is not allowed
  // there, so "a@b@c" is refused.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    if (!std::all_of(authority.begin(), authority.begin() + static_cast<std::ptrdiff_t>(at), IsUserInfoChar))
      return std::nullopt;
    url.hasUserInfo_ = true;
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::optional<std::string_view> port;
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    for (char c : authority.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else {
    if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) return std::nullopt;
  }
  if (port) {
    auto number = ParsePort(*port);
    if (!number) return std::nullopt;
    url.port_ = *number;
  }
  url.host_ = host;
  url.text_ = text;
  return url;
}

std::string Url::Origin() const {
  // ParsePort refuses 0, so a zero port_ means that none was written.
  std::string origin = scheme_ + "://" + host_ + ":" + std::to_string(port_ ? port_ : scheme_ == "https" ? 443 : 80);
  std::transform(origin.begin(), origin.end(), origin.begin(), Lower);
  return origin;
}

}  // namespace platform
