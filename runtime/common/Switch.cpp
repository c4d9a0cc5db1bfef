/*
 * Turns a feature word into a Switch by exact match, so "01" or "true" reads as Unchanged.
 */
#include <runtime/common/Switch.h>

namespace runtime {

Switch ParseSwitch(std::string_view word) {
  if (word == "0") return Switch::Off;
  if (word == "1") return Switch::On;
  return Switch::Unchanged;
}

Switch ReadSwitch(const platform::PrefStore& prefs, const std::string& key) {
  return ParseSwitch(prefs.GetString(key));
}

}  // namespace runtime
