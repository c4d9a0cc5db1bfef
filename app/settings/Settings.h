#pragma once
// What `vstudio run` needs to know before the first frame: where the backend, the
// resource packages and the speech service live, where local data goes, and how the
// screen and the log look. Later sources win: defaults < config file < environment <
// command-line flags.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

using EnvLookup = std::function<const char*(const char*)>;

struct Settings {
  std::string backendUrl;   // empty until configured
  std::string resourceUrl;  // empty: derived from backendUrl
  std::string speechUrl;
  std::string speechCuid;   // no built-in value
  std::string speechToken;  // secret: no built-in value, never printed unmasked by us
  std::string dataDir;
  std::string assetsDir;               // empty: the installed assets, else the source tree's
  std::string fontFile;                // empty: the CJK font fontconfig prefers
  std::string firstScene = "Loading";  // a scene file of the assets' scenes/ folder
  std::string audioOut;                // empty: nothing recorded; else a WAV file of what the audio sources play
  int screenWidth = 1920, screenHeight = 1080;
  int fps = 60;
  std::string logFormat = "text";  // "text" or "json"
  std::string logLevel = "info";   // the lowest level logged: "error", "info" or "debug"
  bool logTime = false;            // each log line carries the runtime clock and frame
  // What outside data may cost: a package archive's size, its unpacked size
  // and compression ratio, the space left free, and how long a transfer may
  // stall (move under 1 KiB/s) before it fails.
  int maxPackageMB = 512;
  int maxUnpackedMB = 2048;
  int maxUnpackRatio = 100;
  int keepFreeMB = 64;
  int stallSeconds = 30;
  std::optional<std::uint64_t> seed;  // of the engine's random numbers; none: a fresh one, logged
  std::string recordFile;             // empty: no session recording; else the file it goes to
  // Limits on what a host or a backend can make the runtime hold.
  int inputLineMax = 4 * 1024 * 1024;  // bytes of one protocol line; longer ones are skipped
  int logLineMax = 64 * 1024;          // bytes of one log text; longer ones are cut
  int jsonMaxDepth = 128;              // nesting of arrays and objects in JSON read from outside
  int previewPort = -1;                // the live preview's loopback port (0: a free one); -1: no preview
  // Rendered frames: an mp4 of the frames and the sound, numbered PNG files,
  // and the EGL device that draws them. Nothing of GL is loaded without one
  // of the two outputs.
  std::string renderFile;  // empty: no video
  int renderFps = 30;
  std::string framesDir;  // empty: no PNG files
  int framesEvery = 1;
  int renderDevice = -1;  // -1: the first that works

  // How barrage lines share the lanes: "part" keeps the fixed lane rotation;
  // "packed" lets a line in only where it overlaps none, queueing the rest.
  std::string barrageLayout = "part";
  int barrageMaxWait = 8;   // seconds a comment may wait for a lane before it is dropped
  int barrageMaxLines = 0;  // lines on screen at most; 0: as many as the lanes hold

  std::string ResourceUrlOrDefault() const;  // resourceUrl, or the backend's static package folder

  bool operator==(const Settings&) const = default;
};

struct SettingsResult {
  std::optional<Settings> settings;  // set on success; empty on error or when help was asked
  std::string error;                 // one sentence naming the source and the bad value
  bool helpRequested = false;        // --help or -h: print HelpText() and stop
  std::vector<std::string> rest;     // positional args left over, in order
};

// Built-in values; the data directory follows XDG_DATA_HOME, then HOME.
[[nodiscard]] Settings DefaultSettings(const EnvLookup& getenv = ::getenv);

// `args` are the words after `vstudio run`. Reads the config file named by --config;
// nothing else is touched besides `getenv`.
[[nodiscard]] SettingsResult ParseSettings(const std::vector<std::string>& args, const EnvLookup& getenv = ::getenv);

[[nodiscard]] std::string HelpText();

// One setting given by its flag ("--render-fps") and text, read as `vstudio run`
// reads it, for the commands that take some of the settings as their own flags.
// False with the sentence in *error.
[[nodiscard]] bool ApplySettingFlag(Settings& settings, std::string_view flag, std::string_view value,
                                    std::string* error);
// The value name and the help line of a setting's flag ("FILE", "write ..."); empty for an unknown flag.
[[nodiscard]] std::pair<std::string, std::string> SettingFlagHelp(std::string_view flag);

// Same keys as the config file. With maskSecrets a set speechToken shows as "***".
[[nodiscard]] nlohmann::json ToJson(const Settings& settings, bool maskSecrets);

// Applies the config-file keys of `json` over `base`; unknown keys and bad values are
// errors (reported through `error` when given).
[[nodiscard]] std::optional<Settings> SettingsFromJson(const nlohmann::json& json, std::string* error,
                                                       const Settings& base = DefaultSettings());

}  // namespace app
