// Settings read from flags, a config file, the environment and JSON.
//
// Sections:
//   - Limits and parsers: ParseSettingNumber, ParseHttpUrl
//   - Kinds of value: Value, UrlValue, TextValue, ScreenValue, WholeValue
//   - The settings table: Option, kOptions
//   - Lookup: FindFlag, FindConfigKey, ConfigKeyList
//   - Applying values: ApplyValue, ApplyJsonObject, ApplyConfigFile
//   - Defaults and parsing: ResourceUrlOrDefault, DefaultSettings, ParseSettings
//   - Help, single flags and JSON: HelpText, ApplySettingFlag, ToJson, SettingsFromJson

#include <app/settings/Settings.h>

#include <app/common/WholeNumber.h>

#include <platform/fs/FileSystem.h>
#include <platform/http/Url.h>
#include <platform/json/Json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>
#include <variant>

#include <fmt/format.h>

namespace app {
namespace {

// ---- Limits and parsers ----

constexpr std::string_view kResourceSuffix = "/H5/static/VRWeb/StreamingAssets";
constexpr int kMaxScreenSide = 16384;
constexpr int kMaxFps = 1000;
constexpr int kMaxJsonDepth = 1000;
constexpr int kMaxRenderFps = 120;
constexpr int kMaxFramesEvery = 1000000;
constexpr int kMaxRenderDevice = 255;
constexpr int kMinLineBytes = 256;  // shorter would refuse the launch JSON itself
constexpr int kMaxLineBytes = 1024 * 1024 * 1024;

constexpr int kMaxMiB = 1 << 20;  // 1 TiB

// A whole number of a setting; longer texts are refused before they are read.
std::optional<int> ParseSettingNumber(std::string_view text, int min, int max) {
  if (text.size() > 9) return std::nullopt;
  return ParseWholeNumber(text, min, max);
}

// Returns the URL without trailing slashes, so callers can append "/path". No
// user or password, since settings are shown in the log; no query or fragment,
// which would swallow the appended paths.
std::optional<std::string> ParseHttpUrl(std::string_view text) {
  // The parser decides whether the text is a URL at all; the checks and the trimming here only
  // narrow what it accepts.
  auto url = platform::Url::Parse(text);
  if (!url || url->HasUserInfo() || url->HasQueryOrFragment()) return std::nullopt;
  const size_t schemeLength = text.find("://") + 3;
  while (text.size() > schemeLength && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

// ---- Kinds of value ----

struct ScreenMembers {
  // Pointers to members, not to values: they name two fields and need a Settings object to be read
  // or written through.
  int Settings::*width;
  int Settings::*height;
};
using Member = std::variant<std::monostate, std::string Settings::*, int Settings::*, bool Settings::*,
                            std::optional<std::uint64_t> Settings::*, ScreenMembers>;

// What a setting is and how it is read and written: its member, a parser
// and a writer, and for whole numbers their range.
struct Value {
  // Which field of Settings the row stands for. The rows for --config and --help hold monostate,
  // as they have no field.
  Member member;
  // Takes `text` into the setting; false on a bad one, with what was expected in *expected.
  bool (*parse)(const Value&, Settings&, std::string_view text, std::string* expected) = nullptr;
  // The setting as a config file holds it; nullopt: left out.
  std::optional<nlohmann::json> (*write)(const Value&, const Settings&, bool maskSecrets) = nullptr;
  bool number = false;  // a config file gives it as a JSON number
  // The inclusive range and the wording belong to WholeValue; SeedValue is a number as well but
  // leaves them at their defaults and checks a range of its own.
  int min = 0, max = 0;
  std::string_view what = "a whole number";
  const char* (*check)(std::string_view) = nullptr;  // of a text: what a bad one should have been
  bool boolean = false;                              // a config file gives it as true or false; a flag takes no value

  // T must be the exact type of the field the row holds, since std::get throws
  // std::bad_variant_access for another one. Each factory below pairs its member with functions
  // that ask for the same type.
  template <class T>
  T& Of(Settings& settings) const {
    return settings.*std::get<T Settings::*>(member);
  }
  template <class T>
  const T& Of(const Settings& settings) const {
    return settings.*std::get<T Settings::*>(member);
  }
};

// Returns false in all cases, so a parser can store what it expected and fail in one return
// statement. `expected` must not be null; ApplyValue passes a local string.
bool Expect(std::string* expected, std::string text) {
  *expected = std::move(text);
  return false;
}

// Takes the mask argument to fit the writer's signature and ignores it, so a secret must not use
// this writer.
std::optional<nlohmann::json> WriteText(const Value& v, const Settings& s, bool) { return v.Of<std::string>(s); }

// Empty clears the value, so a later source can undo an earlier one.
constexpr Value UrlValue(std::string Settings::*member) {
  return {member,
          [](const Value& v, Settings& s, std::string_view text, std::string* expected) {
            // Empty text skips ParseHttpUrl, which is for real URLs, and is stored as an empty
            // string.
            auto url = text.empty() ? std::optional<std::string>("") : ParseHttpUrl(text);
            if (!url) return Expect(expected, "an http:// or https:// URL such as http://127.0.0.1:8080");
            // Stores the trimmed form and not the text as given, so what is shown and written
            // later has no trailing slash.
            v.Of<std::string>(s) = *url;
            return true;
          },
          WriteText};
}

// The check runs before the assignment, so a refused text leaves the setting as it was. Without a
// check any text is taken, the empty one too.
bool ParseText(const Value& v, Settings& s, std::string_view text, std::string* expected) {
  if (v.check)
    if (const char* expectation = v.check(text)) return Expect(expected, expectation);
  v.Of<std::string>(s) = text;
  return true;
}

// `check` returns what a bad text should have been, nullptr for a good one.
constexpr Value TextValue(std::string Settings::*member, const char* (*check)(std::string_view) = nullptr) {
  Value value{member, ParseText, WriteText};
  // Set by name after construction because `check` comes behind the number fields, which a text
  // leaves at their defaults.
  value.check = check;
  return value;
}

// Reads like a plain text, but its writer can hide the value. A masked JSON object is for showing:
// read back in, it would set the secret to the three asterisks themselves.
constexpr Value SecretValue(std::string Settings::*member) {
  return {member, ParseText, [](const Value& v, const Settings& s, bool mask) -> std::optional<nlohmann::json> {
            const std::string& secret = v.Of<std::string>(s);
            // An empty secret is written as empty even when masked, so the log still tells an
            // unset token from a set one.
            return mask && !secret.empty() ? std::string("***") : secret;
          }};
}

// Empty means none, and none is left out of the JSON.
constexpr Value OptionalFileValue(std::string Settings::*member) {
  return {member, ParseText, [](const Value& v, const Settings& s, bool) -> std::optional<nlohmann::json> {
            const std::string& file = v.Of<std::string>(s);
            // A key left out does not clear anything when the JSON is read back: SettingsFromJson
            // then keeps the file of its base settings.
            if (file.empty()) return std::nullopt;
            return file;
          }};
}

// Refuses nothing but an empty text; whether the directory exists is not looked at here.
const char* CheckDirectory(std::string_view text) { return text.empty() ? "a directory" : nullptr; }

// The name picks a file of the assets, so it may not reach outside them.
const char* CheckSceneName(std::string_view text) {
  // Dots and slashes are not in the set, so "../Loading" fails at its first character. The cast is
  // needed because isalnum is undefined for negative char values.
  const bool good = !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
  return good ? nullptr : "a scene name of letters, digits, '_' and '-'";
}

const char* CheckBarrageLayout(std::string_view text) {
  return text == "part" || text == "packed" ? nullptr : "part or packed";
}

const char* CheckLogFormat(std::string_view text) {
  return text == "text" || text == "json" ? nullptr : "text or json";
}

const char* CheckLogLevel(std::string_view text) {
  return text == "error" || text == "info" || text == "debug" ? nullptr : "error, info or debug";
}

// A flag without a value turns it on; the environment and the help's
// "--flag=false" say it in words or digits.
std::optional<bool> ParseBool(std::string_view text) {
  // The match is exact and in lower case: "TRUE", "yes" and an empty text are all refused.
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

// The `boolean` mark set below matters to both readers: the flag loop then takes no following word
// as the value, and the JSON reader insists on true or false.
constexpr Value BoolValue(bool Settings::*member) {
  Value value{member,
              [](const Value& v, Settings& s, std::string_view text, std::string* expected) {
                auto on = ParseBool(text);
                if (!on) return Expect(expected, "true or false (or 1 or 0)");
                v.Of<bool>(s) = *on;
                return true;
              },
              [](const Value& v, const Settings& s, bool) -> std::optional<nlohmann::json> { return v.Of<bool>(s); }};
  value.boolean = true;
  return value;
}

// --quiet: a short way to say --log-level error.
constexpr Value QuietValue(std::string Settings::*member) {
  // Shares the logLevel field with --log-level, so the one applied last wins: "--quiet --log-level
  // debug" logs at debug.
  Value value{member, [](const Value& v, Settings& s, std::string_view text, std::string* expected) {
                auto on = ParseBool(text);
                if (!on) return Expect(expected, "true or false (or 1 or 0)");
                // Turning it off is accepted but changes nothing: --quiet=false does not bring
                // back an earlier level.
                if (*on) v.Of<std::string>(s) = "error";
                return true;
              }};
  // Writes nothing, since the level it sets is already written by the row of --log-level.
  value.write = [](const Value&, const Settings&, bool) -> std::optional<nlohmann::json> { return std::nullopt; };
  value.boolean = true;
  return value;
}

// One text sets two fields, which is why the row holds a pair of member pointers instead of one.
constexpr Value ScreenValue(int Settings::*width, int Settings::*height) {
  return {ScreenMembers{width, height},
          [](const Value& v, Settings& s, std::string_view text, std::string* expected) {
            // Splits at the first x: "1920x1080" gives "1920" and "1080". In "1920x1080x2" the
            // second part is "1080x2", which is no whole number, so the text is refused.
            size_t x = text.find_first_of("xX");
            std::optional<int> w, h;
            if (x != std::string_view::npos) {
              w = ParseSettingNumber(text.substr(0, x), 1, kMaxScreenSide);
              h = ParseSettingNumber(text.substr(x + 1), 1, kMaxScreenSide);
            }
            if (!w || !h) return Expect(expected, "WIDTHxHEIGHT such as 1920x1080");
            auto [wm, hm] = std::get<ScreenMembers>(v.member);
            // Both sides are known to be good before either is stored, so a bad height never
            // leaves a new width behind.
            s.*wm = *w;
            s.*hm = *h;
            return true;
          },
          [](const Value& v, const Settings& s, bool) -> std::optional<nlohmann::json> {
            auto [wm, hm] = std::get<ScreenMembers>(v.member);
            // Written in the form the parser reads, always with a small x.
            return fmt::format("{}x{}", s.*wm, s.*hm);
          }};
}

constexpr Value SeedValue(std::optional<std::uint64_t> Settings::*member) {
  return {member,
          [](const Value& v, Settings& s, std::string_view text, std::string* expected) {
            // Calls ParseWholeNumber directly, because ParseSettingNumber stops at nine characters
            // and at int, while a seed may have twenty digits.
            auto seed = ParseWholeNumber(text, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max());
            if (!seed) return Expect(expected, "a whole number from 0 to 18446744073709551615");
            // The field is optional, so 0 is a seed like any other and differs from no seed at
            // all.
            v.Of<std::optional<std::uint64_t>>(s) = *seed;
            return true;
          },
          [](const Value& v, const Settings& s, bool) -> std::optional<nlohmann::json> {
            const auto& seed = v.Of<std::optional<std::uint64_t>>(s);
            // Without a chosen seed the key is left out, and reading that JSON back does not pin
            // one.
            if (!seed) return std::nullopt;
            return *seed;
          },
          true};
}

// The lambdas capture nothing, as they must convert to plain function pointers. The range and
// wording therefore travel in the Value, which is handed back to the parser as `v`.
constexpr Value WholeValue(int Settings::*member, int min, int max, std::string_view what = "a whole number") {
  return {member,
          [](const Value& v, Settings& s, std::string_view text, std::string* expected) {
            auto number = ParseSettingNumber(text, v.min, v.max);
            // For a frame rate this makes "a whole number from 1 to 1000", which ApplyValue puts
            // into "--fps expects a whole number from 1 to 1000, got '0'."
            if (!number) return Expect(expected, fmt::format("{} from {} to {}", v.what, v.min, v.max));
            v.Of<int>(s) = *number;
            return true;
          },
          [](const Value& v, const Settings& s, bool) -> std::optional<nlohmann::json> { return v.Of<int>(s); },
          true,
          min,
          max,
          what};
}

// ---- The settings table ----

struct Option {
  // Spelled with its leading dashes, since FindFlag compares it with the word as typed.
  std::string_view flag;
  std::string_view valueName;  // empty: the flag takes no value
  std::string_view configKey;  // empty: not settable from a file, nor written to one
  const char* envVar;          // nullptr: not settable from the environment
  std::string_view description;
  Value value;  // no parser: --config and --help, which the parsing loop handles
};

// Named here because the parsing loop recognises these two rows by their flag; they have no parser
// to call.
constexpr std::string_view kConfigFlag = "--config";
constexpr std::string_view kHelpFlag = "--help";

// One table drives flag parsing, the config keys, the environment, the help
// text and the JSON: a new setting is one row and its member.
constexpr Option kOptions[] = {
    {"--backend", "URL", "backend", "VSTUDIO_BACKEND", "backend base URL, http:// or https://",
     UrlValue(&Settings::backendUrl)},
    {"--resources", "URL", "resources", "VSTUDIO_RESOURCES",
     "package base URL; default: BACKEND/H5/static/\n"
     "VRWeb/StreamingAssets",
     UrlValue(&Settings::resourceUrl)},
    {"--speech", "URL", "speech", "VSTUDIO_SPEECH", "speech service base URL", UrlValue(&Settings::speechUrl)},
    {"--speech-cuid", "ID", "speechCuid", "VSTUDIO_SPEECH_CUID", "speech service client id",
     TextValue(&Settings::speechCuid)},
    {"--speech-token", "TOKEN", "speechToken", "VSTUDIO_SPEECH_TOKEN",
     "speech service access token (masked when shown)", SecretValue(&Settings::speechToken)},
    {"--data-dir", "DIR", "dataDir", "VSTUDIO_DATA_DIR",
     "local data folder; default: $XDG_DATA_HOME/vstudio,\n"
     "else ~/.local/share/vstudio",
     TextValue(&Settings::dataDir, CheckDirectory)},
    // Where the program's own files are is no concern of a host's config file.
    {"--assets", "DIR", "", "VSTUDIO_ASSETS",
     "program files (scenes...); default: the installed\n"
     "ones, else those of the source tree",
     TextValue(&Settings::assetsDir, CheckDirectory)},
    {"--scene", "NAME", "", "VSTUDIO_SCENE",
     "first scene, from the assets' scenes/ folder;\n"
     "default: Loading",
     TextValue(&Settings::firstScene, CheckSceneName)},
    // Empty: back to fontconfig's choice.
    {"--font", "FILE", "font", "VSTUDIO_FONT",
     "font file text sizes are measured on; default: the\n"
     "CJK font fontconfig prefers",
     TextValue(&Settings::fontFile)},
    {"--screen", "WxH", "screen", "VSTUDIO_SCREEN", "screen size in pixels; default: 1920x1080",
     ScreenValue(&Settings::screenWidth, &Settings::screenHeight)},
    {"--fps", "N", "fps", "VSTUDIO_FPS", "frames per second, 1 to 1000; default: 60",
     WholeValue(&Settings::fps, 1, kMaxFps)},
    {"--log-format", "text|json", "logFormat", "VSTUDIO_LOG_FORMAT", "log lines on stderr; default: text",
     TextValue(&Settings::logFormat, CheckLogFormat)},
    {"--log-level", "LEVEL", "logLevel", "VSTUDIO_LOG_LEVEL",
     "lowest level logged: error, info or debug;\n"
     "default: info",
     TextValue(&Settings::logLevel, CheckLogLevel)},
    {"--log-time", "", "logTime", "VSTUDIO_LOG_TIME",
     "each log line carries the runtime clock and\n"
     "frame (JSON: \"t\" and \"frame\")",
     BoolValue(&Settings::logTime)},
    {"--quiet", "", "", nullptr, "log errors only; the same as --log-level error", QuietValue(&Settings::logLevel)},
    {"--seed", "N", "seed", "VSTUDIO_SEED",
     "random seed, to repeat a run; default: a fresh\n"
     "one, written to the log",
     SeedValue(&Settings::seed)},
    {"--record", "FILE", "record", "VSTUDIO_RECORD",
     "write a session recording of the run to FILE\n"
     "(see 'vstudio replay')",
     OptionalFileValue(&Settings::recordFile)},
    {"--max-package-mb", "N", "maxPackageMB", "VSTUDIO_MAX_PACKAGE_MB", "largest package archive, MiB; default: 512",
     WholeValue(&Settings::maxPackageMB, 1, kMaxMiB)},
    {"--max-unpacked-mb", "N", "maxUnpackedMB", "VSTUDIO_MAX_UNPACKED_MB",
     "largest unpacked package, MiB; default: 2048", WholeValue(&Settings::maxUnpackedMB, 1, kMaxMiB)},
    {"--max-unpack-ratio", "N", "maxUnpackRatio", "VSTUDIO_MAX_UNPACK_RATIO",
     "largest unpacked/archive size ratio; default: 100", WholeValue(&Settings::maxUnpackRatio, 1, 100000)},
    {"--keep-free-mb", "N", "keepFreeMB", "VSTUDIO_KEEP_FREE_MB",
     "device space left free by unpacking, MiB; default: 64", WholeValue(&Settings::keepFreeMB, 0, kMaxMiB)},
    {"--stall-seconds", "N", "stallSeconds", "VSTUDIO_STALL_SECONDS",
     "a transfer under 1 KiB/s this long fails; default: 30", WholeValue(&Settings::stallSeconds, 1, 3600)},
    {"--input-line-max", "BYTES", "inputLineMax", "VSTUDIO_INPUT_LINE_MAX",
     "longest input line; longer ones are skipped;\n"
     "default: 4194304",
     WholeValue(&Settings::inputLineMax, kMinLineBytes, kMaxLineBytes, "a number of bytes")},
    {"--log-line-max", "BYTES", "logLineMax", "VSTUDIO_LOG_LINE_MAX",
     "longest log text; longer ones are cut;\n"
     "default: 65536",
     WholeValue(&Settings::logLineMax, kMinLineBytes, kMaxLineBytes, "a number of bytes")},
    {"--json-max-depth", "N", "jsonMaxDepth", "VSTUDIO_JSON_MAX_DEPTH",
     "deepest nesting of JSON read, 1 to 1000;\n"
     "default: 128",
     WholeValue(&Settings::jsonMaxDepth, 1, kMaxJsonDepth)},
    {"--audio-out", "FILE", "audioOut", "VSTUDIO_AUDIO_OUT",
     "WAV file that records what the audio sources\n"
     "play, on the runtime clock; default: none",
     OptionalFileValue(&Settings::audioOut)},
    {"--render", "FILE", "render", "VSTUDIO_RENDER",
     "draw the frames into an mp4 file (H.264, with the\n"
     "sound of --audio-out as AAC); default: none",
     OptionalFileValue(&Settings::renderFile)},
    {"--render-fps", "N", "renderFps", "VSTUDIO_RENDER_FPS", "pictures a second of --render, 1 to 120; default: 30",
     WholeValue(&Settings::renderFps, 1, kMaxRenderFps)},
    {"--frames", "DIR", "frames", "VSTUDIO_FRAMES",
     "draw the frames into PNG files in DIR, named by\n"
     "frame number; default: none",
     OptionalFileValue(&Settings::framesDir)},
    {"--frames-every", "N", "framesEvery", "VSTUDIO_FRAMES_EVERY", "every Nth frame goes to --frames; default: 1",
     WholeValue(&Settings::framesEvery, 1, kMaxFramesEvery)},
    {"--render-device", "N", "renderDevice", "VSTUDIO_RENDER_DEVICE",
     "EGL device that draws, from 0; default: -1, the\n"
     "first that works",
     WholeValue(&Settings::renderDevice, -1, kMaxRenderDevice, "a device number")},
    {"--barrage-layout", "part|packed", "barrageLayout", "VSTUDIO_BARRAGE_LAYOUT",
     "barrage lanes: the fixed rotation, or packed so\n"
     "that no two lines overlap; default: part",
     TextValue(&Settings::barrageLayout, CheckBarrageLayout)},
    {"--barrage-max-wait", "SECONDS", "barrageMaxWait", "VSTUDIO_BARRAGE_MAX_WAIT",
     "packed: a comment waiting longer for a lane is\n"
     "dropped; default: 8",
     WholeValue(&Settings::barrageMaxWait, 0, 3600, "a number of seconds")},
    {"--barrage-max-lines", "N", "barrageMaxLines", "VSTUDIO_BARRAGE_MAX_LINES",
     "packed: most lines on screen (0: as many as the\n"
     "lanes hold); default: 0",
     WholeValue(&Settings::barrageMaxLines, 0, 10000)},
    // A debugging view for a person, not something a host's config turns on.
    {"--preview", "PORT", "", "VSTUDIO_PREVIEW",
     "serve the live preview on 127.0.0.1:PORT (0: a\n"
     "free port); the address is logged",
     WholeValue(&Settings::previewPort, 0, 65535, "a port number")},
    {kConfigFlag, "FILE", "", nullptr, "JSON settings file, read before the rest", {}},
    {kHelpFlag, "", "", nullptr, "show this help; also -h", {}},
};

// ---- Lookup ----

const Option* FindFlag(std::string_view flag) {
  // The result points into the constant table, so it stays valid for the whole run and can be
  // stored, as FlagValue does. Null means unknown.
  for (const Option& option : kOptions) {
    if (option.flag == flag) return &option;
  }
  // The short form is looked up as the long one. The second call ends the recursion, since --help
  // is a row of the table.
  if (flag == "-h") return FindFlag(kHelpFlag);
  return nullptr;
}

const Option* FindConfigKey(std::string_view key) {
  for (const Option& option : kOptions) {
    // The test for an empty key is needed: without it a JSON object with the key "" would match
    // the first row that cannot be set from a file.
    if (!option.configKey.empty() && option.configKey == key) return &option;
  }
  return nullptr;
}

std::string ConfigKeyList() {
  std::string list;
  // Collected first so that the loop below knows which key is the last.
  std::vector<std::string_view> keys;
  for (const Option& option : kOptions) {
    if (!option.configKey.empty()) keys.push_back(option.configKey);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    // A list of three reads "backend, resources or speech": the comma goes before the middle key
    // and "or" before the last one.
    if (i > 0) list += i + 1 == keys.size() ? " or " : ", ";
    list += keys[i];
  }
  return list;
}

// ---- Applying values ----

// `source` names where the value came from, as the user wrote it: "--fps",
// "VSTUDIO_FPS", "Config file 'a.json' key 'fps'".
bool ApplyValue(Settings& settings, const Option& option, std::string_view value, std::string_view source,
                std::string* error) {
  // The option must have a parser, as the pointer is called unchecked. The callers see to it: rows
  // without one have no config key and no variable, the flag loop handles them itself, and
  // ApplySettingFlag tests for it.
  std::string expected;
  if (option.value.parse(option.value, settings, value, &expected)) return true;
  if (error) *error = fmt::format("{} expects {}, got '{}'.", source, expected, value);
  return false;
}

// `where` is the subject of the sentence: "Config file 'a.json'" or "Settings JSON".
bool ApplyJsonObject(Settings& settings, const nlohmann::json& json, std::string_view where, std::string* error) {
  // Without this test an array or a plain value would go on to the loop over keys, where the
  // message would be about a key and not about the whole.
  if (!json.is_object()) {
    if (error) *error = fmt::format("{} must be a JSON object, got {}.", where, platform::json::TypeName(json));
    return false;
  }
  // Keys are applied one by one and the first bad one stops the loop, so on failure the earlier
  // keys are already in `settings`. Both paths to this function work on a local object and drop it
  // then.
  for (const auto& [key, value] : json.items()) {
    const Option* option = FindConfigKey(key);
    if (!option) {
      if (error) *error = fmt::format("{} has unknown key '{}'; expected {}.", where, key, ConfigKeyList());
      return false;
    }
    std::string source = fmt::format("{} key '{}'", where, key);
    std::string text;
    // A value is turned into the text a flag would carry, so one parser with one range serves the
    // file, the environment and the flags. The JSON type is checked here, before it is lost in
    // that text.
    if (option->value.boolean) {
      if (!value.is_boolean()) {
        if (error)
          *error = fmt::format("{} expects true or false, got {}.", source,
                               value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return false;
      }
      text = value.get<bool>() ? "true" : "false";
    } else if (option->value.number) {
      if (value.is_number_integer()) {
        // An integer's JSON form is its decimal text, so 60 becomes "60". Range and sign are left
        // to the setting's parser.
        text = value.dump();
      } else if (value.is_number_float() && std::trunc(value.get<double>()) == value.get<double>() &&
                 std::abs(value.get<double>()) < 1e9) {
        // Reached for floats without a fraction, so 60.0 is read as "60". The limit on the size
        // keeps the cast to an integer defined. A value such as 60.5 falls to the branch below and
        // is refused by the parser with its own text in the message.
        text = std::to_string(static_cast<long long>(value.get<double>()));
      } else {
        // Shown as JSON so a quoted "60" reads as the string it is.
        text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      }
    } else if (value.is_string()) {
      text = value.get<std::string>();
    } else {
      // The message names the JSON type and not the value.
      if (error) *error = fmt::format("{} expects a string, got {}.", source, platform::json::TypeName(value));
      return false;
    }
    if (!ApplyValue(settings, *option, text, source, error)) return false;
  }
  return true;
}

// Reads, checks and applies the file, and stops at the first failure. Unlike ApplyValue and
// ApplyJsonObject it writes to `error` without a test, so the pointer must not be null.
bool ApplyConfigFile(Settings& settings, const std::string& path, std::string* error) {
  // Tells a file that could not be opened, where the system's reason is shown, from one that
  // opened but failed while being read.
  platform::fs::ReadError readError;
  auto content = platform::fs::ReadStream(path, &readError);
  if (!content) {
    *error = readError.opened
                 ? fmt::format("Config file '{}' could not be read.", path)
                 : fmt::format("Config file '{}' could not be opened: {}.", path, readError.code.message());
    return false;
  }
  // Becomes the subject of the sentences below and of those ApplyJsonObject makes, such as "Config
  // file 'a.json' key 'fps'".
  std::string where = fmt::format("Config file '{}'", path);
  // Checked here rather than left to Parse, so that the sentence names the file.
  if (const size_t limit = platform::json::MaxDepth(); platform::json::NestsDeeperThan(*content, limit)) {
    *error = fmt::format("{} nests arrays and objects deeper than {} levels.", where, limit);
    return false;
  }
  std::string parseError;
  auto json = platform::json::Parse(*content, &parseError);
  if (!json) {
    *error = fmt::format("{} is not valid JSON: {}", where, parseError);
    // The parser's message may or may not end in a full stop; this makes sure the sentence has
    // one.
    if (error->back() != '.') *error += '.';
    return false;
  }
  return ApplyJsonObject(settings, *json, where, error);
}

// ---- Defaults and parsing ----

struct FlagValue {
  // A flag met on the command line but not yet applied. It waits here because the config file and
  // the environment, which flags override, are read after the whole line is scanned.
  const Option* option;
  std::string value;
};

}  // namespace

std::string Settings::ResourceUrlOrDefault() const {
  // An explicit URL is returned as stored; the suffix is added to the backend's URL alone.
  if (!resourceUrl.empty()) return resourceUrl;
  std::string_view base = backendUrl;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + std::string(kResourceSuffix);
}

Settings DefaultSettings(const EnvLookup& getenv) {
  Settings settings;
  // The lookup may be an empty function, which would throw when called; it then counts as an
  // environment with no variables.
  const char* xdg = getenv ? getenv("XDG_DATA_HOME") : nullptr;
  const char* home = getenv ? getenv("HOME") : nullptr;
  // Relative XDG paths are invalid and must be ignored.
  if (xdg && xdg[0] == '/') {
    settings.dataDir = std::string(xdg) + "/vstudio";
  } else if (home && home[0] != '\0') {
    // When neither variable helps, dataDir is left as it was. That is no error yet, because a
    // later source may still name the folder.
    settings.dataDir = std::string(home) + "/.local/share/vstudio";
  }
  return settings;
}

// Works in two passes. The first scans the words, collecting flags, the config path and plain
// words without changing a setting; the second applies the sources from weakest to strongest. On
// return there is a help request, an error or settings.
SettingsResult ParseSettings(const std::vector<std::string>& args, const EnvLookup& getenv) {
  SettingsResult result;
  std::vector<FlagValue> flags;
  std::string firstError;
  std::optional<std::string> configPath;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Everything behind the bare "--" is passed on unread, even words that look like options.
    if (arg == "--") {
      result.rest.insert(result.rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // An empty word, a lone "-" and words without a dash are not options. They are kept in order
    // for the caller, which decides whether they are allowed.
    if (arg.size() < 2 || arg[0] != '-') {
      result.rest.push_back(arg);
      continue;
    }
    // Splits at the first equals sign, so a value may hold more of them. Without one, `eq` is npos
    // and substr returns the whole word.
    size_t eq = arg.find('=');
    std::string name = arg.substr(0, eq);
    // With a single dash only "-h" is known; any other such word is reported as an unknown option.
    const Option* option = arg.starts_with("--") || arg == "-h" ? FindFlag(name) : nullptr;
    auto note = [&](std::string message) {
      // Keeps the first mistake and lets the scan go on, so that a --help further along the line
      // is still found.
      if (firstError.empty()) firstError = std::move(message);
    };
    if (!option) {
      note(fmt::format("Unknown option '{}'; see 'vstudio run --help'.", name));
      continue;
    }
    if (option->flag == kHelpFlag) {
      if (eq != std::string::npos) {
        note(fmt::format("{} takes no value; see 'vstudio run --help'.", name));
        continue;
      }
      result.helpRequested = true;
      continue;
    }
    std::string value;
    if (option->value.boolean) {
      // A switch never takes the next word: in "--quiet false" the flag is on and "false" ends up
      // among the plain words. Turning one off needs the form with an equals sign.
      value = eq != std::string::npos ? arg.substr(eq + 1) : "true";
    } else if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
      // Takes the next word and steps past it. A single dash is allowed there, so "--render-device
      // -1" works, while a value that starts with two dashes has to be given as --option=value.
      value = args[++i];
    } else {
      note(fmt::format("{} needs a value ({}); see 'vstudio run --help'.", name, option->valueName));
      continue;
    }
    if (option->flag == kConfigFlag) {
      // A second --config replaces the first; the two files are not merged.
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

  // From here on a local object is changed, and a failure at any source returns without it.
  Settings settings = DefaultSettings(getenv);
  // A file that was named but cannot be used is an error, not a reason to fall back to the
  // defaults.
  if (configPath && !ApplyConfigFile(settings, *configPath, &result.error)) return result;
  // Variables are looked up in the order of the table, which decides which of several bad ones is
  // reported.
  for (const Option& option : kOptions) {
    if (!option.envVar || !getenv) continue;
    const char* value = getenv(option.envVar);
    // An empty variable is treated as unset, as shells make clearing one awkward.
    if (!value || value[0] == '\0') continue;
    // The variable's own name is the source, so the message says where the bad value came from.
    if (!ApplyValue(settings, option, value, option.envVar, &result.error)) return result;
  }
  // Flags go last and in the order typed, so "--fps 30 --fps 60" ends at 60. The earlier value
  // must still be a good one, since it is applied as well.
  for (const FlagValue& flag : flags) {
    if (!ApplyValue(settings, *flag.option, flag.value, flag.option->flag, &result.error)) return result;
  }
  // Tested after all sources have had their turn, because each of them may supply the folder.
  if (settings.dataDir.empty()) {
    result.error = "No data directory is known; pass --data-dir or set VSTUDIO_DATA_DIR, XDG_DATA_HOME or HOME.";
    return result;
  }
  // Set at the very end, so a caller that finds settings here knows that every source was applied
  // without an error.
  result.settings = std::move(settings);
  return result;
}

// ---- Help, single flags and JSON ----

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
  // The widest first line sets the column, so that the variable names line up behind the
  // descriptions.
  size_t width = 0;
  for (const Option& option : kOptions) width = std::max(width, firstLine(option.description).size());
  // The 26 columns are the two of the indent plus the 24 for the flag in the lines below. The
  // empty field is padded to the width of the description column.
  text += fmt::format("{:<26}{:<{}}  {}\n", "Options:", "", width, "Environment:");
  for (const Option& option : kOptions) {
    std::string usage(option.flag);
    if (!option.valueName.empty()) usage += fmt::format(" {}", option.valueName);
    std::string_view first = firstLine(option.description);
    // Rows without a variable would end in the padding of the column before it, which the next
    // line strips.
    std::string line = fmt::format("  {:<24}{:<{}}  {}", usage, first, width, option.envVar ? option.envVar : "");
    while (line.back() == ' ') line.pop_back();
    text += line + '\n';
    if (first.size() < option.description.size()) {
      // Prints what follows the line break; the 1 added to the size skips the break itself.
      text += fmt::format("  {:<24}{}\n", "", option.description.substr(first.size() + 1));
    }
  }
  // The key list comes from the table, while the words about types below it are fixed text: a new
  // key that is not a string has to be mentioned there by hand.
  text += fmt::format(
      "\nThe config file is a JSON object with any of the keys\n"
      "{};\n"
      "\"screen\" is a string such as \"1920x1080\"; \"fps\", \"seed\" and the limits are numbers;\n"
      "\"logTime\" is true or false.\n",
      ConfigKeyList());
  return text;
}

// Sets one setting with the same parser and the same message as the command line. On failure the
// settings are unchanged, since the parsers store a value after it has passed.
bool ApplySettingFlag(Settings& settings, std::string_view flag, std::string_view value, std::string* error) {
  const Option* option = FindFlag(flag);
  // The rows for --config and --help are found but have no parser, so they are refused here like
  // an unknown flag.
  if (!option || !option->value.parse) {
    if (error) *error = fmt::format("{} is not a setting.", flag);
    return false;
  }
  return ApplyValue(settings, *option, value, option->flag, error);
}

std::pair<std::string, std::string> SettingFlagHelp(std::string_view flag) {
  const Option* option = FindFlag(flag);
  // An unknown flag gives two empty strings. A known one without a value gives an empty first
  // string, but its description is filled.
  if (!option) return {};
  std::string description(option->description);
  // The line breaks suit the columns of HelpText; here they become spaces, as in "lowest level
  // logged: error, info or debug; default: info".
  std::replace(description.begin(), description.end(), '\n', ' ');
  return {std::string(option->valueName), description};
}

// Writes the settings under their config keys, in the form ApplyJsonObject reads. Without masking,
// the result holds the speech token in plain text, so output meant for the log has to ask for the
// mask.
nlohmann::json ToJson(const Settings& settings, bool maskSecrets) {
  nlohmann::json json = nlohmann::json::object();
  for (const Option& option : kOptions) {
    // Settings that a config file cannot give, such as the assets folder, the first scene and the
    // preview port, are left out. Writing them would make the object unreadable, as their keys are
    // unknown to the reader.
    if (option.configKey.empty()) continue;
    // A writer returns nothing for an unset seed or file, and the key is then absent rather than
    // null, which the reader would refuse.
    if (auto value = option.value.write(option.value, settings, maskSecrets)) json[option.configKey] = *value;
  }
  return json;
}

std::optional<Settings> SettingsFromJson(const nlohmann::json& json, std::string* error, const Settings& base) {
  // Works on a copy: keys that are absent keep the base's values, and a bad key halfway through
  // leaves the base untouched.
  Settings settings = base;
  std::string message;
  if (!ApplyJsonObject(settings, json, "Settings JSON", &message)) {
    if (error) *error = std::move(message);
    return std::nullopt;
  }
  return settings;
}

}  // namespace app
