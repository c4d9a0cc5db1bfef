// A --config settings file, and the same text as the C API's settings JSON.

#include <fuzz/FuzzSupport.h>

#include <app/settings/Settings.h>

#include <platform/json/Json.h>

// Writes the input to a scratch file that ParseSettings reads through --config, then parses the
// same text directly and hands it to SettingsFromJson.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  static const std::string path = fuzz::ScratchFolder() + "/config.json";
  if (!platform::fs::WriteFile(path, text)) std::abort();
  // Answers HOME alone, so the environment of the machine that runs this cannot change the result.
  const app::EnvLookup noEnvironment = [](const char* name) -> const char* {
    return std::string_view(name) == "HOME" ? "/home/fuzz" : nullptr;
  };
  app::SettingsResult result = app::ParseSettings({"--config", path}, noEnvironment);
  if (result.settings) (void)app::ToJson(*result.settings, true);
  if (auto json = platform::json::Parse(text)) {
    std::string error;
    (void)app::SettingsFromJson(*json, &error);
  }
  return 0;
}
