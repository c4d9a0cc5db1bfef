#pragma once
// The token header every backend request carries: its name is the launch
// tokenLabel and its value the launch token. Both come from the host and go
// into the request as they are, so both are checked first.

#include <string_view>

namespace runtime {

// A header name (letters, digits and !#$%&'*+-.^_`|~) that is not one the
// transport sets itself: Host, Content-Length, Transfer-Encoding, Connection,
// Content-Type or Expect would replace or contradict the request's own.
bool IsUsableTokenLabel(std::string_view label);

// A header value without control characters: a line break would start a
// header of its own, and a NUL would cut the token short.
bool IsUsableToken(std::string_view token);

}  // namespace runtime
