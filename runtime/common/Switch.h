#pragma once
// On/off words as the launch's feature switches and a video's mute switch
// send them: "0" turns the thing off, "1" on, and any other value (an absent
// preference reads as "") leaves it as it is. Read once into a Switch where
// the word arrives; code past that point compares the enum.

#include <platform/prefs/PrefStore.h>

#include <string>
#include <string_view>

namespace runtime {

enum class Switch { Off, On, Unchanged };

[[nodiscard]] Switch ParseSwitch(std::string_view word);
[[nodiscard]] Switch ReadSwitch(const platform::PrefStore& prefs, const std::string& key);

}  // namespace runtime
