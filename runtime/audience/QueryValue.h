#pragma once
// Query values of the backend's GET calls, escaped one by one, so that a
// value holding "&" or "#" (a user name) cannot add or cut parameters.

#include <string>
#include <string_view>

namespace runtime {

// Escapes as the whole-URL escaping does (a space as %20, ":" and the other
// reserved marks kept, UTF-8 as %XX) and also "&", "#", "+", "=", "%" and
// "?", which would end or change the value.
std::string EscapeQueryValue(std::string_view value);

}  // namespace runtime
