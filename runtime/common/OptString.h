#pragma once
// The values of a record read from JSON: nullopt where the key was absent,
// null or of another type, so a reader can tell it from an empty string or 0.

#include <cstdint>
#include <optional>
#include <string>

namespace runtime {

using OptString = std::optional<std::string>;
using OptInt = std::optional<std::int64_t>;

}  // namespace runtime
