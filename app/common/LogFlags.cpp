/*
 * Collects log flags into members while the parser runs, then lays those given over existing
 * settings, so Read belongs after parsing.
 */
#include <app/common/LogFlags.h>

namespace app {

LogFlags::LogFlags(FlagParser& flags) {
  for (auto [flag, target] : {std::pair{"--log-format", &format_}, std::pair{"--log-level", &level_}}) {
    auto [valueName, description] = SettingFlagHelp(flag);
    flags.Add(flag, valueName, description, target);
  }
  for (auto [flag, target] : {std::pair{"--log-time", &time_}, std::pair{"--quiet", &quiet_}})
    flags.AddSwitch(flag, SettingFlagHelp(flag).second, target);
}

bool LogFlags::Read(Settings* settings, std::string* error) const {
  if (!format_.empty() && !ApplySettingFlag(*settings, "--log-format", format_, error)) return false;
  if (!level_.empty() && !ApplySettingFlag(*settings, "--log-level", level_, error)) return false;
  if (time_) settings->logTime = true;
  // Set after the level, so --quiet wins: with --log-level debug given too, the level ends as
  // error.
  if (quiet_) settings->logLevel = "error";
  return true;
}

}  // namespace app
