#pragma once
// The log settings of `vstudio run` (--log-format, --log-level, --log-time,
// --quiet) as flags of a command with a FlagParser, read as `vstudio run`
// reads them.

#include <app/common/FlagParser.h>
#include <app/settings/Settings.h>

#include <array>
#include <string>

namespace app {

class LogFlags {
 public:
  explicit LogFlags(FlagParser& flags);  // adds them; `this` must outlive the parsing
  // The flags given, over `settings`; false with the sentence in *error.
  bool Read(Settings* settings, std::string* error) const;

 private:
  std::string format_, level_;
  bool time_ = false, quiet_ = false;
};

}  // namespace app
