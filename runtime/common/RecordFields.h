#pragma once
// Reading a plain record's fields from its JSON object: a key that is absent,
// null or of another type reads as nullopt.

#include <platform/json/Json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runtime {

inline std::optional<std::string> StringField(const nlohmann::json& o, std::string_view key) {
  auto f = platform::json::GetString(o, key);
  return f.Present() ? std::optional<std::string>(f.value) : std::nullopt;
}

inline std::optional<std::int64_t> IntField(const nlohmann::json& o, std::string_view key) {
  auto f = platform::json::GetInt(o, key);
  return f.Present() ? std::optional<std::int64_t>(f.value) : std::nullopt;
}

}  // namespace runtime
