#pragma once
// The like-state answer of /core-lumo/api/fabulous/selectIsFabulous, field by
// field under its JSON key names. A key that is absent, null or of another
// type reads as nullopt; the reader takes a missing count as 0.

#include <runtime/common/OptString.h>

#include <optional>
#include <string>
#include <string_view>

namespace runtime {

struct Fabulos_B {
  OptString tokenValue, tokenLabel;
  OptInt expireTime;
};

struct Fabulos_A {
  OptInt status;
  OptString msg;
  OptInt count;
  std::optional<Fabulos_B> data;
};

// nullopt with the reason in *error (never quoting the text) when the text is
// not a JSON object.
std::optional<Fabulos_A> ParseFabulosA(std::string_view text, std::string* error);

}  // namespace runtime
