#include <app/settings/Settings.h>

#include <platform/http/Url.h>
#include <platform/json/Json.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace app {
namespace {

constexpr std::string_view kResourceSuffix = "/H5/static/VRWeb/StreamingAssets";
constexpr int kMaxScreenSide = 16384;
constexpr int kMaxFps = 1000;
constexpr int kMaxJsonDepth = 1000;
constexpr int kMinLineBytes = 256;  // shorter would refuse the launch JSON itself
constexpr int kMaxLineBytes = 1024 * 1024 * 1024;

enum class Field {
  Backend, Resources, Speech, SpeechCuid, SpeechToken, DataDir, Assets, Scene, Font, Screen, Fps, LogFormat, Seed,
  Record, MaxPackage, MaxUnpacked, MaxRatio, KeepFree, Stall, InputLineMax, LogLineMax, JsonMaxDepth, AudioOut, Preview, Config,
  Help
};

// The whole-number limits: where each lives and the values it accepts.
struct NumberField {
  Field field;
  int Settings::*member;
  int min, max;
  std::string_view what = "a whole number";
};
constexpr int kMaxMiB = 1 << 20;  // 1 TiB
constexpr NumberField kNumbers[] = {
    {Field::Fps, &Settings::fps, 1, kMaxFps},
    {Field::MaxPackage, &Settings::maxPackageMB, 1, kMaxMiB},
    {Field::MaxUnpacked, &Settings::maxUnpackedMB, 1, kMaxMiB},
    {Field::MaxRatio, &Settings::maxUnpackRatio, 1, 100000},
    {Field::KeepFree, &Settings::keepFreeMB, 0, kMaxMiB},
    {Field::Stall, &Settings::stallSeconds, 1, 3600},
    {Field::InputLineMax, &Settings::inputLineMax, kMinLineBytes, kMaxLineBytes, "a number of bytes"},
    {Field::LogLineMax, &Settings::logLineMax, kMinLineBytes, kMaxLineBytes, "a number of bytes"},
    {Field::JsonMaxDepth, &Settings::jsonMaxDepth, 1, kMaxJsonDepth},
    {Field::Preview, &Settings::previewPort, 0, 65535, "a port number"},
};

const NumberField* FindNumber(Field field) {
  for (const NumberField& n : kNumbers)
    if (n.field == field) return &n;
  return nullptr;
}

struct Option {
  Field field;
  std::string_view flag;
  std::string_view valueName;  // empty: the flag takes no value
  std::string_view configKey;  // empty: not settable from a file
  const char* envVar;          // nullptr: not settable from the environment
  std::string_view description;
};

// One table drives flag parsing, the config keys, the environment and the help text.
constexpr Option kOptions[] = {
    {Field::Backend, "--backend", "URL", "backend", "VSTUDIO_BACKEND", "backend base URL, http:// or https://"},
    {Field::Resources, "--resources", "URL", "resources", "VSTUDIO_RESOURCES",
     "package base URL; default: BACKEND/H5/static/\n"
     "VRWeb/StreamingAssets"},
    {Field::Speech, "--speech", "URL", "speech", "VSTUDIO_SPEECH", "speech service base URL"},
    {Field::SpeechCuid, "--speech-cuid", "ID", "speechCuid", "VSTUDIO_SPEECH_CUID", "speech service client id"},
    {Field::SpeechToken, "--speech-token", "TOKEN", "speechToken", "VSTUDIO_SPEECH_TOKEN",
     "speech service access token (masked when shown)"},
    {Field::DataDir, "--data-dir", "DIR", "dataDir", "VSTUDIO_DATA_DIR",
     "local data folder; default: $XDG_DATA_HOME/vstudio,\n"
     "else ~/.local/share/vstudio"},
    // Where the program's own files are is no concern of a host's config file.
    {Field::Assets, "--assets", "DIR", "", "VSTUDIO_ASSETS",
     "program files (scenes...); default: the installed\n"
     "ones, else those of the source tree"},
    {Field::Scene, "--scene", "NAME", "", "VSTUDIO_SCENE",
     "first scene, from the assets' scenes/ folder;\n"
     "default: Loading"},
    {Field::Font, "--font", "FILE", "font", "VSTUDIO_FONT",
     "font file text sizes are measured on; default: the\n"
     "CJK font fontconfig prefers"},
    {Field::Screen, "--screen", "WxH", "screen", "VSTUDIO_SCREEN", "screen size in pixels; default: 1920x1080"},
    {Field::Fps, "--fps", "N", "fps", "VSTUDIO_FPS", "frames per second, 1 to 1000; default: 60"},
    {Field::LogFormat, "--log-format", "text|json", "logFormat", "VSTUDIO_LOG_FORMAT",
     "log lines on stderr; default: text"},
    {Field::Seed, "--seed", "N", "seed", "VSTUDIO_SEED",
     "random seed, to repeat a run; default: a fresh\n"
     "one, written to the log"},
    {Field::Record, "--record", "FILE", "record", "VSTUDIO_RECORD",
     "write a session recording of the run to FILE\n"
     "(see 'vstudio replay')"},
    {Field::MaxPackage, "--max-package-mb", "N", "maxPackageMB", "VSTUDIO_MAX_PACKAGE_MB",
     "largest package archive, MiB; default: 512"},
    {Field::MaxUnpacked, "--max-unpacked-mb", "N", "maxUnpackedMB", "VSTUDIO_MAX_UNPACKED_MB",
     "largest unpacked package, MiB; default: 2048"},
    {Field::MaxRatio, "--max-unpack-ratio", "N", "maxUnpackRatio", "VSTUDIO_MAX_UNPACK_RATIO",
     "largest unpacked/archive size ratio; default: 100"},
    {Field::KeepFree, "--keep-free-mb", "N", "keepFreeMB", "VSTUDIO_KEEP_FREE_MB",
     "device space left free by unpacking, MiB; default: 64"},
    {Field::Stall, "--stall-seconds", "N", "stallSeconds", "VSTUDIO_STALL_SECONDS",
     "a transfer under 1 KiB/s this long fails; default: 30"},
    {Field::InputLineMax, "--input-line-max", "BYTES", "inputLineMax", "VSTUDIO_INPUT_LINE_MAX",
     "longest input line; longer ones are skipped;\n"
     "default: 4194304"},
    {Field::LogLineMax, "--log-line-max", "BYTES", "logLineMax", "VSTUDIO_LOG_LINE_MAX",
     "longest log text; longer ones are cut;\n"
     "default: 65536"},
    {Field::JsonMaxDepth, "--json-max-depth", "N", "jsonMaxDepth", "VSTUDIO_JSON_MAX_DEPTH",
     "deepest nesting of JSON read, 1 to 1000;\n"
     "default: 128"},
    {Field::AudioOut, "--audio-out", "FILE", "audioOut", "VSTUDIO_AUDIO_OUT",
     "WAV file that records what the audio sources\n"
     "play, on the runtime clock; default: none"},
    // A debugging view for a person, not something a host's config turns on.
    {Field::Preview, "--preview", "PORT", "", "VSTUDIO_PREVIEW",
     "serve the live preview on 127.0.0.1:PORT (0: a\n"
     "free port); the address is logged"},
    {Field::Config, "--config", "FILE", "", nullptr, "JSON settings file, read before the rest"},
    {Field::Help, "--help", "", "", nullptr, "show this help; also -h"},
};

const Option* FindFlag(std::string_view flag) {
  for (const Option& option : kOptions) {
    if (option.flag == flag) return &option;
  }
  if (flag == "-h") return FindFlag("--help");
  return nullptr;
}

const Option* FindConfigKey(std::string_view key) {
  for (const Option& option : kOptions) {
    if (!option.configKey.empty() && option.configKey == key) return &option;
  }
  return nullptr;
}

std::string ConfigKeyList() {
  std::string list;
  std::vector<std::string_view> keys;
  for (const Option& option : kOptions) {
    if (!option.configKey.empty()) keys.push_back(option.configKey);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) list += i + 1 == keys.size() ? " or " : ", ";
    list += keys[i];
  }
  return list;
}

std::optional<int> ParseWholeNumber(std::string_view text, int min, int max) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

// Returns the URL without trailing slashes, so callers can append "/path". No
// user or password, since settings are shown in the log; no query or fragment,
// which would swallow the appended paths.
std::optional<std::string> ParseHttpUrl(std::string_view text) {
  auto url = platform::Url::Parse(text);
  if (!url || url->HasUserInfo() || url->HasQueryOrFragment()) return std::nullopt;
  const size_t schemeLength = text.find("://") + 3;
  while (text.size() > schemeLength && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

// `source` names where the value came from, as the user wrote it: "--fps",
// "VSTUDIO_FPS", "Config file 'a.json' key 'fps'".
bool ApplyValue(Settings& settings, Field field, std::string_view value, std::string_view source, std::string* error) {
  auto fail = [&](std::string_view expectation) {
    if (error) *error = fmt::format("{} expects {}, got '{}'.", source, expectation, value);
    return false;
  };
  auto url = [&](std::string& target) {
    // Empty clears the value, so a later source can undo an earlier one.
    if (value.empty()) {
      target.clear();
      return true;
    }
    auto parsed = ParseHttpUrl(value);
    if (!parsed) return fail("an http:// or https:// URL such as http://127.0.0.1:8080");
    target = *parsed;
    return true;
  };
  switch (field) {
    case Field::Backend:
      return url(settings.backendUrl);
    case Field::Resources:
      return url(settings.resourceUrl);
    case Field::Speech:
      return url(settings.speechUrl);
    case Field::SpeechCuid:
      settings.speechCuid = value;
      return true;
    case Field::SpeechToken:
      settings.speechToken = value;
      return true;
    case Field::DataDir:
      if (value.empty()) return fail("a directory");
      settings.dataDir = value;
      return true;
    case Field::Assets:
      if (value.empty()) return fail("a directory");
      settings.assetsDir = value;
      return true;
    case Field::Scene:
      // The name picks a file of the assets, so it may not reach outside them.
      if (value.empty() || value.size() > 64 || !std::all_of(value.begin(), value.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
          }))
        return fail("a scene name of letters, digits, '_' and '-'");
      settings.firstScene = value;
      return true;
    case Field::Font:
      settings.fontFile = value;  // empty: back to fontconfig's choice
      return true;
    case Field::AudioOut:
      settings.audioOut = value;  // empty: no recording
      return true;
    case Field::Record:
      settings.recordFile = value;  // empty: no recording
      return true;
    case Field::Screen: {
      size_t x = value.find_first_of("xX");
      std::optional<int> width, height;
      if (x != std::string_view::npos) {
        width = ParseWholeNumber(value.substr(0, x), 1, kMaxScreenSide);
        height = ParseWholeNumber(value.substr(x + 1), 1, kMaxScreenSide);
      }
      if (!width || !height) return fail("WIDTHxHEIGHT such as 1920x1080");
      settings.screenWidth = *width;
      settings.screenHeight = *height;
      return true;
    }
    case Field::LogFormat:
      if (value != "text" && value != "json") return fail("text or json");
      settings.logFormat = value;
      return true;
    case Field::Seed: {
      std::uint64_t seed = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size())
        return fail("a whole number from 0 to 18446744073709551615");
      settings.seed = seed;
      return true;
    }
    case Field::Fps:
    case Field::MaxPackage:
    case Field::MaxUnpacked:
    case Field::MaxRatio:
    case Field::KeepFree:
    case Field::Stall:
    case Field::InputLineMax:
    case Field::LogLineMax:
    case Field::JsonMaxDepth:
    case Field::Preview: {
      const NumberField* n = FindNumber(field);
      auto number = ParseWholeNumber(value, n->min, n->max);
      if (!number) return fail(fmt::format("{} from {} to {}", n->what, n->min, n->max));
      settings.*(n->member) = *number;
      return true;
    }
    case Field::Config:
    case Field::Help:
      break;
  }
  return false;
}


// `where` is the subject of the sentence: "Config file 'a.json'" or "Settings JSON".
bool ApplyJsonObject(Settings& settings, const nlohmann::json& json, std::string_view where, std::string* error) {
  if (!json.is_object()) {
    if (error) *error = fmt::format("{} must be a JSON object, got {}.", where, platform::json::TypeName(json));
    return false;
  }
  for (const auto& [key, value] : json.items()) {
    const Option* option = FindConfigKey(key);
    if (!option) {
      if (error) *error = fmt::format("{} has unknown key '{}'; expected {}.", where, key, ConfigKeyList());
      return false;
    }
    std::string source = fmt::format("{} key '{}'", where, key);
    std::string text;
    if (option->field == Field::Seed || FindNumber(option->field)) {
      if (value.is_number_integer()) {
        text = value.dump();
      } else if (value.is_number_float() && std::trunc(value.get<double>()) == value.get<double>() &&
                 std::abs(value.get<double>()) < 1e9) {
        text = std::to_string(static_cast<long long>(value.get<double>()));
      } else {
        // Shown as JSON so a quoted "60" reads as the string it is.
        text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      }
    } else if (value.is_string()) {
      text = value.get<std::string>();
    } else {
      if (error) *error = fmt::format("{} expects a string, got {}.", source, platform::json::TypeName(value));
      return false;
    }
    if (!ApplyValue(settings, option->field, text, source, error)) return false;
  }
  return true;
}

std::optional<std::string> ReadFile(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = fmt::format("Config file '{}' could not be opened: {}.", path, std::strerror(errno));
    return std::nullopt;
  }
  std::string content;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = fmt::format("Config file '{}' could not be read.", path);
    return std::nullopt;
  }
  return content;
}

bool ApplyConfigFile(Settings& settings, const std::string& path, std::string* error) {
  auto content = ReadFile(path, error);
  if (!content) return false;
  std::string where = fmt::format("Config file '{}'", path);
  if (const size_t limit = platform::json::MaxDepth(); platform::json::NestsDeeperThan(*content, limit)) {
    *error = fmt::format("{} nests arrays and objects deeper than {} levels.", where, limit);
    return false;
  }
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(*content);
  } catch (const nlohmann::json::exception& e) {
    std::string_view what = e.what();
    // Drops the library's "[json.exception.parse_error.101] " tag.
    if (size_t close = what.find("] "); !what.empty() && what.front() == '[' && close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
    *error = fmt::format("{} is not valid JSON: {}", where, what);
    if (error->back() != '.') *error += '.';
    return false;
  }
  return ApplyJsonObject(settings, json, where, error);
}

struct FlagValue {
  const Option* option;
  std::string value;
};

}  // namespace

std::string Settings::ResourceUrlOrDefault() const {
  if (!resourceUrl.empty()) return resourceUrl;
  std::string_view base = backendUrl;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + std::string(kResourceSuffix);
}

Settings DefaultSettings(const EnvLookup& getenv) {
  Settings settings;
  const char* xdg = getenv ? getenv("XDG_DATA_HOME") : nullptr;
  const char* home = getenv ? getenv("HOME") : nullptr;
  // Relative XDG paths are invalid and must be ignored.
  if (xdg && xdg[0] == '/') {
    settings.dataDir = std::string(xdg) + "/vstudio";
  } else if (home && home[0] != '\0') {
    settings.dataDir = std::string(home) + "/.local/share/vstudio";
  }
  return settings;
}

SettingsResult ParseSettings(const std::vector<std::string>& args, const EnvLookup& getenv) {
  SettingsResult result;
  std::vector<FlagValue> flags;
  std::string firstError;
  std::optional<std::string> configPath;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      result.rest.insert(result.rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      result.rest.push_back(arg);
      continue;
    }
    size_t eq = arg.find('=');
    std::string name = arg.substr(0, eq);
    const Option* option = arg.starts_with("--") || arg == "-h" ? FindFlag(name) : nullptr;
    auto note = [&](std::string message) {
      if (firstError.empty()) firstError = std::move(message);
    };
    if (!option) {
      note(fmt::format("Unknown option '{}'; see 'vstudio run --help'.", name));
      continue;
    }
    if (option->field == Field::Help) {
      if (eq != std::string::npos) {
        note(fmt::format("{} takes no value; see 'vstudio run --help'.", name));
        continue;
      }
      result.helpRequested = true;
      continue;
    }
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
      value = args[++i];
    } else {
      note(fmt::format("{} needs a value ({}); see 'vstudio run --help'.", name, option->valueName));
      continue;
    }
    if (option->field == Field::Config) {
      configPath = value;
    } else {
      flags.push_back({option, std::move(value)});
    }
  }

  // Help wins over every other mistake on the line, so it is always reachable.
  if (result.helpRequested) return result;
  if (!firstError.empty()) {
    result.error = std::move(firstError);
    return result;
  }

  Settings settings = DefaultSettings(getenv);
  if (configPath && !ApplyConfigFile(settings, *configPath, &result.error)) return result;
  for (const Option& option : kOptions) {
    if (!option.envVar || !getenv) continue;
    const char* value = getenv(option.envVar);
    // An empty variable is treated as unset, as shells make clearing one awkward.
    if (!value || value[0] == '\0') continue;
    if (!ApplyValue(settings, option.field, value, option.envVar, &result.error)) return result;
  }
  for (const FlagValue& flag : flags) {
    if (!ApplyValue(settings, flag.option->field, flag.value, flag.option->flag, &result.error)) return result;
  }
  if (settings.dataDir.empty()) {
    result.error = "No data directory is known; pass --data-dir or set VSTUDIO_DATA_DIR, XDG_DATA_HOME or HOME.";
    return result;
  }
  result.settings = std::move(settings);
  return result;
}

std::string HelpText() {
  std::string text =
      "Usage: vstudio run [options]\n"
      "\n"
      "Runs the viewer for a host application: JSON lines in on standard input,\n"
      "host calls out on standard output, log lines on standard error.\n"
      "Later sources win: defaults < --config file < environment < flags.\n"
      "Every option also takes the form --option=value.\n"
      "\n";
  // A description may wrap once; the environment variable goes on its first line.
  auto firstLine = [](std::string_view description) { return description.substr(0, description.find('\n')); };
  size_t width = 0;
  for (const Option& option : kOptions) width = std::max(width, firstLine(option.description).size());
  text += fmt::format("{:<26}{:<{}}  {}\n", "Options:", "", width, "Environment:");
  for (const Option& option : kOptions) {
    std::string usage(option.flag);
    if (!option.valueName.empty()) usage += fmt::format(" {}", option.valueName);
    std::string_view first = firstLine(option.description);
    std::string line = fmt::format("  {:<24}{:<{}}  {}", usage, first, width, option.envVar ? option.envVar : "");
    while (line.back() == ' ') line.pop_back();
    text += line + '\n';
    if (first.size() < option.description.size()) {
      text += fmt::format("  {:<24}{}\n", "", option.description.substr(first.size() + 1));
    }
  }
  text += fmt::format(
      "\nThe config file is a JSON object with any of the keys\n"
      "{};\n"
      "\"screen\" is a string such as \"1920x1080\"; \"fps\", \"seed\" and the limits are numbers.\n",
      ConfigKeyList());
  return text;
}

nlohmann::json ToJson(const Settings& settings, bool maskSecrets) {
  nlohmann::json json{
      {"backend", settings.backendUrl},
      {"resources", settings.resourceUrl},
      {"speech", settings.speechUrl},
      {"speechCuid", settings.speechCuid},
      {"speechToken", maskSecrets && !settings.speechToken.empty() ? std::string("***") : settings.speechToken},
      {"dataDir", settings.dataDir},
      {"font", settings.fontFile},
      {"screen", fmt::format("{}x{}", settings.screenWidth, settings.screenHeight)},
      {"fps", settings.fps},
      {"logFormat", settings.logFormat},
      {"maxPackageMB", settings.maxPackageMB},
      {"maxUnpackedMB", settings.maxUnpackedMB},
      {"maxUnpackRatio", settings.maxUnpackRatio},
      {"keepFreeMB", settings.keepFreeMB},
      {"stallSeconds", settings.stallSeconds},
      {"inputLineMax", settings.inputLineMax},
      {"logLineMax", settings.logLineMax},
      {"jsonMaxDepth", settings.jsonMaxDepth},
  };
  if (settings.seed) json["seed"] = *settings.seed;
  if (!settings.audioOut.empty()) json["audioOut"] = settings.audioOut;
  if (!settings.recordFile.empty()) json["record"] = settings.recordFile;
  return json;
}

std::optional<Settings> SettingsFromJson(const nlohmann::json& json, std::string* error, const Settings& base) {
  Settings settings = base;
  std::string message;
  if (!ApplyJsonObject(settings, json, "Settings JSON", &message)) {
    if (error) *error = std::move(message);
    return std::nullopt;
  }
  return settings;
}

}  // namespace app
