#pragma once
// JSON parsing for texts that may carry secrets: the reason for a failure
// names what is wrong and where, but never echoes the text itself.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace runtime {

std::optional<nlohmann::json> ParseQuietly(std::string_view text, std::string* error);

}  // namespace runtime
