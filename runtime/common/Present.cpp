/*
 * Tells a real value from a missing one; the optional form hands the pointer form null for
 * nullopt.
 */
#include <runtime/common/Present.h>

namespace runtime {

bool IsPresent(const std::string* value) { return value != nullptr && !value->empty() && *value != "null"; }

bool IsPresent(const std::optional<std::string>& value) { return IsPresent(value ? &*value : nullptr); }

bool IsLoggedIn(std::string_view userId) { return !userId.empty() && userId != " "; }

}  // namespace runtime
