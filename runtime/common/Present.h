#pragma once
// How the viewer tells a missing value from a real one.

#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// Absent, empty and the literal "null" are missing; a blank " " is a value.
bool IsPresent(const std::optional<std::string>& value);
bool IsPresent(const std::string* value);

// The host passes a single space for a guest viewer.
bool IsLoggedIn(std::string_view userId);

}  // namespace runtime
