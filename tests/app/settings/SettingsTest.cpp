/*
 * Pins down how settings are read, checked, stored and handed on. app::ParseSettings layers
 * defaults, a config file, environment variables and flags, and gives back settings, a help
 * request or an error text. LookupIn replaces the process environment with a map, so the variables
 * of the machine running the tests play no part. SettingsFiles adds a scratch folder for tests
 * that need real config files. Most expectations sit in tables that a loop walks through, so a new
 * setting or message usually means a new row. The later tests cover the JSON form, the masked
 * speech token and the conversion to runtime limits.
 */
#include <app/settings/Settings.h>

#include <app/common/RuntimeSetup.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using Env = std::map<std::string, std::string>;

// The map is captured by reference and must live as long as the lookup is used. A temporary such
// as Env{} works when it is written inside the ParseSettings call, since it lives until the end of
// that full expression.
app::EnvLookup LookupIn(const Env& env) {
  return [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

// Gives a test its own folder below the system's temporary directory and removes it with its
// contents afterwards, so files from one test cannot reach another.
class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place and creates the folder, so it needs a
    // writable buffer. The path may be copied to dir_ after that call, not before, or it would
    // still hold the X characters.
    std::string pattern = (std::filesystem::temp_directory_path() / "vstudio-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The stream is a temporary that is flushed and closed at the end of its statement, so the
  // content is on disk before the path is returned. Writing the same name again replaces the
  // earlier content, which the loops below rely on.
  std::string Write(const std::string& name, const std::string& content) {
    auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  std::filesystem::path dir_;
  // HOME alone is enough for a data directory to be found, so tests can parse without naming one.
  // The default in the dataDir row of kLayered is built from this value.
  Env env_{{"HOME", "/home/viewer"}};
};

// One row per setting: how each source spells it, a distinct value per source, and how
// to read the outcome back.
struct Layered {
  const char* configKey;
  const char* envVar;
  const char* flag;
  std::string fileValue, envValue, flagValue;
  std::string defaultValue;
  // Turns the setting into text, so that one string comparison serves numbers, URLs and names
  // alike. The lambdas in the table capture nothing and therefore convert to this plain function
  // pointer.
  std::string (*read)(const app::Settings&);
  // When true, the file value is written to the config as a JSON number; a quoted "60" for fps
  // would be refused.
  bool fileValueIsNumber = false;
};

// Values must be spelled just as the row's reader prints them, because they are compared as text.
// For settings with few choices the file and flag values may be equal, but neighbouring sources
// still differ: logFormat goes text, json, text, json from default to flag. The seed row covers
// both ends of its range: the environment holds the largest 64-bit value, and the flag holds 0,
// which must read as a set seed and not as "none".
const Layered kLayered[] = {
    {"backend", "VSTUDIO_BACKEND", "--backend", "http://file", "http://env", "https://flag", "",
     [](const app::Settings& s) { return s.backendUrl; }},
    {"resources", "VSTUDIO_RESOURCES", "--resources", "http://file/res", "http://env/res", "http://flag/res", "",
     [](const app::Settings& s) { return s.resourceUrl; }},
    {"speech", "VSTUDIO_SPEECH", "--speech", "http://file:1", "http://env:2", "http://flag:3", "",
     [](const app::Settings& s) { return s.speechUrl; }},
    {"speechCuid", "VSTUDIO_SPEECH_CUID", "--speech-cuid", "1111", "2222", "3333", "",
     [](const app::Settings& s) { return s.speechCuid; }},
    {"speechToken", "VSTUDIO_SPEECH_TOKEN", "--speech-token", "24.f", "24.e", "24.l", "",
     [](const app::Settings& s) { return s.speechToken; }},
    {"dataDir", "VSTUDIO_DATA_DIR", "--data-dir", "/file", "/env", "/flag", "/home/viewer/.local/share/vstudio",
     [](const app::Settings& s) { return s.dataDir; }},
    {"font", "VSTUDIO_FONT", "--font", "/file.ttc", "/env.ttf", "/flag.otf", "",
     [](const app::Settings& s) { return s.fontFile; }},
    {"screen", "VSTUDIO_SCREEN", "--screen", "800x600", "1280x720", "640x480", "1920x1080",
     [](const app::Settings& s) { return std::to_string(s.screenWidth) + "x" + std::to_string(s.screenHeight); }},
    {"fps", "VSTUDIO_FPS", "--fps", "30", "45", "120", "60",
     [](const app::Settings& s) { return std::to_string(s.fps); }, true},
    {"logFormat", "VSTUDIO_LOG_FORMAT", "--log-format", "json", "text", "json", "text",
     [](const app::Settings& s) { return s.logFormat; }},
    {"logLevel", "VSTUDIO_LOG_LEVEL", "--log-level", "debug", "error", "debug", "info",
     [](const app::Settings& s) { return s.logLevel; }},
    {"seed", "VSTUDIO_SEED", "--seed", "7", "18446744073709551615", "0", "none",
     [](const app::Settings& s) { return s.seed ? std::to_string(*s.seed) : std::string("none"); }, true},
    {"maxPackageMB", "VSTUDIO_MAX_PACKAGE_MB", "--max-package-mb", "100", "200", "300", "512",
     [](const app::Settings& s) { return std::to_string(s.maxPackageMB); }, true},
    {"maxUnpackedMB", "VSTUDIO_MAX_UNPACKED_MB", "--max-unpacked-mb", "1000", "3000", "4000", "2048",
     [](const app::Settings& s) { return std::to_string(s.maxUnpackedMB); }, true},
    {"maxUnpackRatio", "VSTUDIO_MAX_UNPACK_RATIO", "--max-unpack-ratio", "10", "20", "30", "100",
     [](const app::Settings& s) { return std::to_string(s.maxUnpackRatio); }, true},
    {"keepFreeMB", "VSTUDIO_KEEP_FREE_MB", "--keep-free-mb", "0", "128", "256", "64",
     [](const app::Settings& s) { return std::to_string(s.keepFreeMB); }, true},
    {"stallSeconds", "VSTUDIO_STALL_SECONDS", "--stall-seconds", "5", "60", "120", "30",
     [](const app::Settings& s) { return std::to_string(s.stallSeconds); }, true},
    {"inputLineMax", "VSTUDIO_INPUT_LINE_MAX", "--input-line-max", "1024", "2048", "4096", "4194304",
     [](const app::Settings& s) { return std::to_string(s.inputLineMax); }, true},
    {"logLineMax", "VSTUDIO_LOG_LINE_MAX", "--log-line-max", "1024", "2048", "4096", "65536",
     [](const app::Settings& s) { return std::to_string(s.logLineMax); }, true},
    {"jsonMaxDepth", "VSTUDIO_JSON_MAX_DEPTH", "--json-max-depth", "16", "32", "64", "128",
     [](const app::Settings& s) { return std::to_string(s.jsonMaxDepth); }, true},
    {"render", "VSTUDIO_RENDER", "--render", "/file.mp4", "/env.mp4", "/flag.mp4", "",
     [](const app::Settings& s) { return s.renderFile; }},
    {"renderFps", "VSTUDIO_RENDER_FPS", "--render-fps", "24", "25", "60", "30",
     [](const app::Settings& s) { return std::to_string(s.renderFps); }, true},
    {"frames", "VSTUDIO_FRAMES", "--frames", "/file", "/env", "/flag", "",
     [](const app::Settings& s) { return s.framesDir; }},
    {"framesEvery", "VSTUDIO_FRAMES_EVERY", "--frames-every", "2", "10", "60", "1",
     [](const app::Settings& s) { return std::to_string(s.framesEvery); }, true},
    {"renderDevice", "VSTUDIO_RENDER_DEVICE", "--render-device", "0", "1", "2", "-1",
     [](const app::Settings& s) { return std::to_string(s.renderDevice); }, true},
    {"barrageLayout", "VSTUDIO_BARRAGE_LAYOUT", "--barrage-layout", "packed", "part", "packed", "part",
     [](const app::Settings& s) { return s.barrageLayout; }},
    {"barrageMaxWait", "VSTUDIO_BARRAGE_MAX_WAIT", "--barrage-max-wait", "2", "0", "30", "8",
     [](const app::Settings& s) { return std::to_string(s.barrageMaxWait); }, true},
    {"barrageMaxLines", "VSTUDIO_BARRAGE_MAX_LINES", "--barrage-max-lines", "4", "0", "12", "0",
     [](const app::Settings& s) { return std::to_string(s.barrageMaxLines); }, true},
};

TEST_F(SettingsFiles, LaterSourcesWinForEverySetting) {
  for (const Layered& row : kLayered) {
    // Every subset of {file, env, flag}: the latest source present decides.
    for (int mask = 0; mask < 8; ++mask) {
      // The three bits of mask switch the sources on: mask 5 is binary 101, so the file and the
      // flag are present, the environment is not, and the flag value is expected.
      bool file = mask & 1, fromEnv = mask & 2, flag = mask & 4;
      SCOPED_TRACE(std::string(row.configKey) + " file=" + std::to_string(file) + " env=" + std::to_string(fromEnv) +
                   " flag=" + std::to_string(flag));
      // Start from a fresh copy for each combination, so a variable set for an earlier mask does
      // not leak into this one.
      Env env = env_;
      std::vector<std::string> args;
      if (file) {
        nlohmann::json config;
        if (row.fileValueIsNumber) {
          // std::stoi limits the file values of number rows to the range of int. The 20-digit seed
          // would throw here; it stands in the environment column, which is passed on as text.
          config[row.configKey] = std::stoi(row.fileValue);
        } else {
          config[row.configKey] = row.fileValue;
        }
        // This assigns the whole list, so it has to come before the flag is appended below, or the
        // flag would be lost.
        args = {"--config", Write("config.json", config.dump())};
      }
      if (fromEnv) env[row.envVar] = row.envValue;
      if (flag) args.push_back(std::string(row.flag) + "=" + row.flagValue);

      auto result = app::ParseSettings(args, LookupIn(env));
      ASSERT_TRUE(result.settings) << result.error;
      // Read from the strongest source to the weakest: with file and environment present and no
      // flag, the environment value is expected. With mask 0 the default is left.
      std::string expected = flag ? row.flagValue : fromEnv ? row.envValue : file ? row.fileValue : row.defaultValue;
      EXPECT_EQ(row.read(*result.settings), expected);
    }
  }
}

// Covers the options that work as switches. On the command line their bare name is enough, while
// the environment and the config file have to spell the value out.
TEST_F(SettingsFiles, LogSwitchesTakeNoValueOnTheLineAndTrueOrFalseElsewhere) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string config;  // a config file's content; empty: none
    std::string error;   // empty: accepted, then logTime and logLevel are checked
    bool logTime = false;
    std::string logLevel = "info";
  };
  // --quiet behaves as a short form of log level error: it beats VSTUDIO_LOG_LEVEL as a flag does,
  // and it competes with --log-level by position. It has no counterpart in the config file, where
  // 'quiet' is an unknown key. The explicit --log-time=false shows that a switch can also be
  // turned off again when the environment turned it on.
  const std::vector<Case> cases = {
      {{"--log-time"}, {}, "", "", true},
      {{"--log-time=false"}, {{"VSTUDIO_LOG_TIME", "1"}}, "", "", false},
      {{}, {{"VSTUDIO_LOG_TIME", "1"}}, "", "", true},
      {{}, {}, R"({"logTime": true, "logLevel": "error"})", "", true, "error"},
      {{"--quiet"}, {{"VSTUDIO_LOG_LEVEL", "debug"}}, "", "", false, "error"},
      // Flags are taken in their order: the later one wins.
      {{"--quiet", "--log-level", "debug"}, {}, "", "", false, "debug"},
      {{"--log-level", "debug", "--quiet"}, {}, "", "", false, "error"},
      // A switch never swallows the next word as its value.
      {{"--log-time", "extra"}, {}, "", "", true},
      {{"--log-time=maybe"}, {}, "", "--log-time expects true or false (or 1 or 0), got 'maybe'."},
      {{"--log-level", "warn"}, {}, "", "--log-level expects error, info or debug, got 'warn'."},
      {{}, {}, R"({"logTime": "yes"})", "key 'logTime' expects true or false, got \"yes\"."},
      {{}, {}, R"({"quiet": true})", "has unknown key 'quiet'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.config);
    Env env = c.env;
    // Without HOME there would be no data directory, and the cases meant to be accepted would fail
    // for that reason instead.
    env["HOME"] = "/h";
    std::vector<std::string> args = c.args;
    // The config goes in front of the case's own arguments, so a trailing word or flag in the case
    // keeps its place at the end.
    if (!c.config.empty()) args.insert(args.begin(), {"--config", Write("log.json", c.config)});
    auto result = app::ParseSettings(args, LookupIn(env));
    if (!c.error.empty()) {
      EXPECT_FALSE(result.settings);
      // A search is used here, not equality, because config file messages begin with the path of
      // the scratch folder, which changes from run to run.
      EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
      continue;
    }
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->logTime, c.logTime);
    EXPECT_EQ(result.settings->logLevel, c.logLevel);
  }
  // A switch shows without a value name in the help, and the JSON holds it as a boolean.
  EXPECT_NE(app::HelpText().find("  --log-time  "), std::string::npos);
  app::Settings s;
  s.logTime = true;
  EXPECT_EQ(app::ToJson(s, true)["logTime"], true);
  // The short form leaves no key of its own in the JSON, as its effect is already held by
  // logLevel.
  EXPECT_FALSE(app::ToJson(s, true).contains("quiet"));
}

TEST(Settings, DefaultsAndDataDirectory) {
  struct Case {
    Env env;
    std::string dataDir;
  };
  // The order of choice is VSTUDIO_DATA_DIR as given, then XDG_DATA_HOME with /vstudio added, then
  // HOME with /.local/share/vstudio added. An XDG_DATA_HOME that is empty or relative is passed
  // over: "relative" with HOME=/home/a ends at /home/a/.local/share/vstudio. The last row has no
  // HOME, so an explicit directory is enough by itself.
  const Case cases[] = {
      {{{"HOME", "/home/a"}}, "/home/a/.local/share/vstudio"},
      {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "/data"}}, "/data/vstudio"},
      {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "relative"}}, "/home/a/.local/share/vstudio"},
      {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", ""}}, "/home/a/.local/share/vstudio"},
      {{{"VSTUDIO_DATA_DIR", "/explicit"}}, "/explicit"},
  };
  for (const Case& c : cases) {
    auto result = app::ParseSettings({}, LookupIn(c.env));
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->dataDir, c.dataDir);
  }

  Env home{{"HOME", "/h"}};
  auto result = app::ParseSettings({}, LookupIn(home));
  ASSERT_TRUE(result.settings);
  // Refers into result, so result must not be assigned again while s is in use.
  const app::Settings& s = *result.settings;
  EXPECT_EQ(s.backendUrl, "");
  EXPECT_EQ(s.speechCuid, "");
  EXPECT_EQ(s.speechToken, "");
  EXPECT_EQ(s.screenWidth, 1920);
  EXPECT_EQ(s.screenHeight, 1080);
  EXPECT_EQ(s.fps, 60);
  EXPECT_EQ(s.logFormat, "text");

  // With no variable and no flag there is nothing to build a data directory from, and parsing
  // fails with advice rather than picking some folder.
  auto none = app::ParseSettings({}, LookupIn(Env{}));
  EXPECT_FALSE(none.settings);
  EXPECT_EQ(none.error, "No data directory is known; pass --data-dir or set VSTUDIO_DATA_DIR, XDG_DATA_HOME or HOME.");
}

TEST(Settings, ResourceUrlFallsBackToTheBackendPackageFolder) {
  app::Settings s;
  s.backendUrl = "http://127.0.0.1:8080";
  EXPECT_EQ(s.ResourceUrlOrDefault(), "http://127.0.0.1:8080/H5/static/VRWeb/StreamingAssets");
  // Setting the field directly skips the trimming done by ParseSettings, so ResourceUrlOrDefault
  // has to cope with the slash itself; the result must not contain a double slash before H5.
  s.backendUrl = "http://127.0.0.1:8080/";
  EXPECT_EQ(s.ResourceUrlOrDefault(), "http://127.0.0.1:8080/H5/static/VRWeb/StreamingAssets");
  // An explicit resource URL is returned as it is, without the package folder appended and without
  // regard to the backend.
  s.resourceUrl = "https://cdn.example/packs";
  EXPECT_EQ(s.ResourceUrlOrDefault(), "https://cdn.example/packs");

  // URLs are stored without trailing slashes so paths can be appended.
  Env env{{"HOME", "/h"}};
  auto result = app::ParseSettings({"--backend", "http://host:1//", "--resources=HTTPS://cdn/"}, LookupIn(env));
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->backendUrl, "http://host:1");
  EXPECT_EQ(result.settings->resourceUrl, "HTTPS://cdn");
}

TEST(Settings, OnlyWellFormedUrlsAreTaken) {
  Env env{{"HOME", "/h"}};
  // Accepted forms include the port limits 1 and 65535, a base path, a bracketed IPv6 host with or
  // without a port, and an underscore in the host name.
  for (const char* good : {"http://a:1", "http://a:65535", "https://studio.example.com/base", "http://127.0.0.1:8080/",
                           "http://[::1]:8080", "http://[::1]", "http://my_host.local/x%20y"}) {
    auto result = app::ParseSettings({"--backend", good}, LookupIn(env));
    EXPECT_TRUE(result.settings) << good << ": " << result.error;
  }
  // Refused are ports outside 1 to 65535 or with stray characters, missing hosts, broken brackets,
  // spaces and control characters. User info, a query and a fragment are refused too; a path
  // appended after a query or fragment would not end up in the URL's path. In the last entry the
  // hex escape ends at 's', which is no hex digit, so the string holds byte 1 followed by "st".
  for (const char* bad : {"http://a:99999", "http://a:0", "http://a:", "http://a:80x", "http://:80", "http:///path",
                          "http://user:pw@host", "http://a/b?c=d", "http://a#top", "http://[::1", "http://[]:80",
                          "http://[::1]x", "http://a b", "http://a:-1", "http://h\x01st"}) {
    auto result = app::ParseSettings({"--backend", bad}, LookupIn(env));
    EXPECT_FALSE(result.settings) << bad;
    // The value is repeated in the message unchanged, including the control character of the last
    // entry.
    EXPECT_EQ(
        result.error,
        std::string("--backend expects an http:// or https:// URL such as http://127.0.0.1:8080, got '") + bad + "'.");
  }
}

TEST(Settings, FlagFormsAndPositionalArguments) {
  Env env{{"HOME", "/h"}};
  // Both spellings of a flag are mixed with positional words. The speech token is split at the
  // first '=', which leaves "a=b" as its value. A lone '-' is an ordinary argument. '--' ends
  // option parsing and is itself dropped, so the later --fps and -h land in rest and do not count
  // as a flag without a value or a call for help.
  auto result = app::ParseSettings(
      {"room.json", "--fps", "30", "--screen=1280X720", "-", "--speech-token=a=b", "--", "--fps", "-h"}, LookupIn(env));
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->fps, 30);
  EXPECT_EQ(result.settings->screenWidth, 1280);
  EXPECT_EQ(result.settings->screenHeight, 720);
  EXPECT_EQ(result.settings->speechToken, "a=b");
  EXPECT_FALSE(result.helpRequested);
  EXPECT_EQ(result.rest, (std::vector<std::string>{"room.json", "-", "--fps", "-h"}));

  // The later of two flags wins, and an empty URL clears what a file or variable set.
  Env withBackend{{"HOME", "/h"}, {"VSTUDIO_BACKEND", "http://env"}};
  result = app::ParseSettings({"--fps=10", "--fps=20", "--backend="}, LookupIn(withBackend));
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->fps, 20);
  EXPECT_EQ(result.settings->backendUrl, "");
}

TEST(Settings, HelpWinsOverEverythingElse) {
  // The bad variable is there on purpose: it would be an error in a normal run, so it shows that
  // help is decided before the environment can fail.
  Env env{{"HOME", "/h"}, {"VSTUDIO_FPS", "abc"}};
  // Help is asked for alone, after a value out of range, after an unknown option and after a
  // config file that does not exist. None of these may hide it, even though they come first on the
  // line.
  const std::vector<std::vector<std::string>> lines = {
      {"--help"}, {"-h"}, {"--fps", "0", "--help"}, {"--foo", "-h"}, {"--config", "/missing.json", "--help"}};
  for (const auto& args : lines) {
    auto result = app::ParseSettings(args, LookupIn(env));
    EXPECT_TRUE(result.helpRequested) << args[0];
    // A help request yields neither settings nor an error, so a caller has to look at
    // helpRequested before it treats missing settings as a failure.
    EXPECT_FALSE(result.settings);
    EXPECT_EQ(result.error, "");
  }

  // Each flag has its own line, with its environment variable on that line.
  std::string help = app::HelpText();
  const std::pair<std::string, std::string> flags[] = {
      {"--backend", "VSTUDIO_BACKEND"},
      {"--resources", "VSTUDIO_RESOURCES"},
      {"--speech", "VSTUDIO_SPEECH"},
      {"--speech-cuid", "VSTUDIO_SPEECH_CUID"},
      {"--speech-token", "VSTUDIO_SPEECH_TOKEN"},
      {"--data-dir", "VSTUDIO_DATA_DIR"},
      {"--screen", "VSTUDIO_SCREEN"},
      {"--fps", "VSTUDIO_FPS"},
      {"--log-format", "VSTUDIO_LOG_FORMAT"},
      {"--seed", "VSTUDIO_SEED"},
      {"--max-package-mb", "VSTUDIO_MAX_PACKAGE_MB"},
      {"--max-unpacked-mb", "VSTUDIO_MAX_UNPACKED_MB"},
      {"--max-unpack-ratio", "VSTUDIO_MAX_UNPACK_RATIO"},
      {"--keep-free-mb", "VSTUDIO_KEEP_FREE_MB"},
      {"--stall-seconds", "VSTUDIO_STALL_SECONDS"},
      {"--input-line-max", "VSTUDIO_INPUT_LINE_MAX"},
      {"--log-line-max", "VSTUDIO_LOG_LINE_MAX"},
      {"--json-max-depth", "VSTUDIO_JSON_MAX_DEPTH"},
      {"--render", "VSTUDIO_RENDER"},
      {"--render-fps", "VSTUDIO_RENDER_FPS"},
      {"--frames", "VSTUDIO_FRAMES"},
      {"--frames-every", "VSTUDIO_FRAMES_EVERY"},
      {"--render-device", "VSTUDIO_RENDER_DEVICE"},
      {"--config", ""},
      {"--help", ""},
  };
  for (const auto& [flag, envVar] : flags) {
    // The newline and two spaces tie the match to the start of a help line, and the space after
    // the flag keeps --speech from matching --speech-cuid or --speech-token.
    size_t at = help.find("\n  " + flag + " ");
    // Must stop the test: with npos, at + 1 would wrap to 0 and the wrong line would be cut out
    // below.
    ASSERT_NE(at, std::string::npos) << flag;
    // at points to the newline before the flag, so the line starts at at + 1. With at = 10 and the
    // next newline at 50, the length is 50 - 10 - 1 = 39, which leaves out both newlines. If no
    // newline follows, the count is huge and substr stops at the end of the text.
    std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
    if (!envVar.empty()) {
      // The space in front makes the variable a whole word, so the tail of some longer name does
      // not pass.
      EXPECT_TRUE(line.ends_with(" " + envVar)) << line;
    }
  }
}

// A message names the source as the user wrote it, the flag or the variable, followed by what is
// expected and the value received. The texts are compared in full, so a change of wording or of a
// range has to be made here as well.
TEST(Settings, BadValuesAreReportedWithTheirSource) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string error;
  };
  // Numbers are rejected at both ends of their range, with a fraction, with a suffix such as 1k,
  // and when they overflow: 99999999999 does not fit 32 bits and 18446744073709551616 is one more
  // than the largest 64-bit seed. A screen needs two nonzero sizes, so 0x10 fails. As for separate
  // values, -5 after --stall-seconds is taken as the value and then refused, while --fps after
  // --backend is seen as the next flag, so --backend is reported as lacking its value.
  const Case cases[] = {
      {{"--fps", "abc"}, {}, "--fps expects a whole number from 1 to 1000, got 'abc'."},
      {{"--fps=0"}, {}, "--fps expects a whole number from 1 to 1000, got '0'."},
      {{"--fps=1001"}, {}, "--fps expects a whole number from 1 to 1000, got '1001'."},
      {{"--fps=30.5"}, {}, "--fps expects a whole number from 1 to 1000, got '30.5'."},
      {{"--fps=99999999999"}, {}, "--fps expects a whole number from 1 to 1000, got '99999999999'."},
      {{"--render-fps=0"}, {}, "--render-fps expects a whole number from 1 to 120, got '0'."},
      {{"--frames-every", "0"}, {}, "--frames-every expects a whole number from 1 to 1000000, got '0'."},
      {{"--render-device=-2"}, {}, "--render-device expects a device number from -1 to 255, got '-2'."},
      {{"--max-unpack-ratio=0"}, {}, "--max-unpack-ratio expects a whole number from 1 to 100000, got '0'."},
      {{"--stall-seconds", "-5"}, {}, "--stall-seconds expects a whole number from 1 to 3600, got '-5'."},
      {{}, {{"VSTUDIO_FPS", "-5"}}, "VSTUDIO_FPS expects a whole number from 1 to 1000, got '-5'."},
      {{"--screen", "19x"}, {}, "--screen expects WIDTHxHEIGHT such as 1920x1080, got '19x'."},
      {{"--screen=1920"}, {}, "--screen expects WIDTHxHEIGHT such as 1920x1080, got '1920'."},
      {{"--screen=0x10"}, {}, "--screen expects WIDTHxHEIGHT such as 1920x1080, got '0x10'."},
      {{"--screen=10x10x10"}, {}, "--screen expects WIDTHxHEIGHT such as 1920x1080, got '10x10x10'."},
      {{}, {{"VSTUDIO_SCREEN", "big"}}, "VSTUDIO_SCREEN expects WIDTHxHEIGHT such as 1920x1080, got 'big'."},
      {{"--backend", "example.com"},
       {},
       "--backend expects an http:// or https:// URL such as http://127.0.0.1:8080, got 'example.com'."},
      {{"--backend=ftp://x"},
       {},
       "--backend expects an http:// or https:// URL such as http://127.0.0.1:8080, got 'ftp://x'."},
      {{"--backend=http://"},
       {},
       "--backend expects an http:// or https:// URL such as http://127.0.0.1:8080, got 'http://'."},
      {{"--backend=http://a b"},
       {},
       "--backend expects an http:// or https:// URL such as http://127.0.0.1:8080, got 'http://a b'."},
      {{"--json-max-depth=0"}, {}, "--json-max-depth expects a whole number from 1 to 1000, got '0'."},
      {{},
       {{"VSTUDIO_JSON_MAX_DEPTH", "100000"}},
       "VSTUDIO_JSON_MAX_DEPTH expects a whole number from 1 to 1000, got '100000'."},
      {{"--input-line-max=10"}, {}, "--input-line-max expects a number of bytes from 256 to 1073741824, got '10'."},
      {{"--log-line-max=1k"}, {}, "--log-line-max expects a number of bytes from 256 to 1073741824, got '1k'."},
      {{},
       {{"VSTUDIO_RESOURCES", "cdn/packs"}},
       "VSTUDIO_RESOURCES expects an http:// or https:// URL such as http://127.0.0.1:8080, got 'cdn/packs'."},
      {{"--speech=tsn.example"},
       {},
       "--speech expects an http:// or https:// URL such as http://127.0.0.1:8080, got 'tsn.example'."},
      {{"--log-format", "xml"}, {}, "--log-format expects text or json, got 'xml'."},
      {{}, {{"VSTUDIO_LOG_FORMAT", "JSON"}}, "VSTUDIO_LOG_FORMAT expects text or json, got 'JSON'."},
      {{"--data-dir="}, {}, "--data-dir expects a directory, got ''."},
      {{"--seed=-1"}, {}, "--seed expects a whole number from 0 to 18446744073709551615, got '-1'."},
      {{"--seed=1.5"}, {}, "--seed expects a whole number from 0 to 18446744073709551615, got '1.5'."},
      {{},
       {{"VSTUDIO_SEED", "18446744073709551616"}},
       "VSTUDIO_SEED expects a whole number from 0 to 18446744073709551615, got '18446744073709551616'."},
      {{"--foo"}, {}, "Unknown option '--foo'; see 'vstudio run --help'."},
      {{"--foo=1"}, {}, "Unknown option '--foo'; see 'vstudio run --help'."},
      {{"-x"}, {}, "Unknown option '-x'; see 'vstudio run --help'."},
      {{"--fps"}, {}, "--fps needs a value (N); see 'vstudio run --help'."},
      {{"--backend", "--fps", "3"}, {}, "--backend needs a value (URL); see 'vstudio run --help'."},
      {{"--help=yes"}, {}, "--help takes no value; see 'vstudio run --help'."},
      // A bad flag is reported even when an earlier source was bad too: flags are read first.
      {{"--bogus"}, {{"VSTUDIO_FPS", "x"}}, "Unknown option '--bogus'; see 'vstudio run --help'."},
  };
  for (const Case& c : cases) {
    Env env = c.env;
    // Set for every case, so that a missing data directory cannot be the error that is reported.
    env["HOME"] = "/h";
    auto result = app::ParseSettings(c.args, LookupIn(env));
    EXPECT_FALSE(result.settings) << c.error;
    EXPECT_FALSE(result.helpRequested);
    EXPECT_EQ(result.error, c.error);
  }
}

TEST_F(SettingsFiles, BadConfigFilesAreReported) {
  struct Case {
    std::string content;
    std::string error;  // after "Config file '<path>' "
  };
  // The first two rows fail on the form of the document, the others on a key, a value or the
  // nesting. The row with 100,000 nested arrays is far beyond the default depth of 128 and has to
  // end in a message, not in exhausted stack space. Values of the wrong type appear as JSON text,
  // so the string "60" is shown with its quotes inside the single quotes.
  const Case cases[] = {
      {"{\"fps\": ", "is not valid JSON: "},
      {"[1, 2]", "must be a JSON object, got an array."},
      {"{\"fsp\": 30}",
       "has unknown key 'fsp'; expected backend, resources, speech, speechCuid, speechToken, dataDir, font, screen, "
       "fps, logFormat, logLevel, logTime, seed, record, maxPackageMB, maxUnpackedMB, maxUnpackRatio, keepFreeMB, "
       "stallSeconds, "
       "inputLineMax, "
       "logLineMax, jsonMaxDepth, audioOut, render, renderFps, frames, framesEvery, renderDevice, barrageLayout, "
       "barrageMaxWait or barrageMaxLines."},
      {"{\"a\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
       "nests arrays and objects deeper than 128 levels."},
      {"{\"jsonMaxDepth\": \"64\"}", "key 'jsonMaxDepth' expects a whole number from 1 to 1000, got '\"64\"'."},
      {"{\"fps\": \"60\"}", "key 'fps' expects a whole number from 1 to 1000, got '\"60\"'."},
      {"{\"fps\": 2.5}", "key 'fps' expects a whole number from 1 to 1000, got '2.5'."},
      {"{\"fps\": 0}", "key 'fps' expects a whole number from 1 to 1000, got '0'."},
      {"{\"screen\": 1920}", "key 'screen' expects a string, got a number."},
      {"{\"backend\": \"localhost\"}",
       "key 'backend' expects an http:// or https:// URL such as http://127.0.0.1:8080, got 'localhost'."},
      {"{\"logFormat\": \"yaml\"}", "key 'logFormat' expects text or json, got 'yaml'."},
  };
  for (const Case& c : cases) {
    std::string path = Write("bad.json", c.content);
    auto result = app::ParseSettings({"--config=" + path}, LookupIn(env_));
    EXPECT_FALSE(result.settings) << c.content;
    // Only the start of the message is compared, because the row for broken JSON ends in further
    // detail about the syntax error. The check for a final full stop covers that open end.
    std::string prefix = "Config file '" + path + "' " + c.error;
    EXPECT_EQ(result.error.substr(0, prefix.size()), prefix) << result.error;
    EXPECT_EQ(result.error.back(), '.');
  }

  std::string missing = (dir_ / "absent.json").string();
  auto result = app::ParseSettings({"--config", missing}, LookupIn(env_));
  EXPECT_FALSE(result.settings);
  EXPECT_EQ(result.error, "Config file '" + missing + "' could not be opened: No such file or directory.");

  // A whole-number float is still a whole number.
  result = app::ParseSettings({"--config", Write("ok.json", R"({"fps": 24.0})")}, LookupIn(env_));
  // 24.0 passes where 2.5 was refused above, so the test is on the value and not on how the number
  // is written.
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->fps, 24);
}

TEST_F(SettingsFiles, AConfigFileMayBeAPipeButNotAFolder) {
  // ends[0] is the read end and ends[1] the write end. A pipe has no size and cannot be rewound,
  // so the config has to be read in one pass up to its end.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string config = R"({"fps": 25})";
  // The write comes before any reader, which works because these few bytes fit in the pipe's
  // buffer. The write end must then be closed before parsing, or the reader would wait for an end
  // of file that does not come.
  ASSERT_EQ(::write(ends[1], config.data(), config.size()), static_cast<ssize_t>(config.size()));
  ::close(ends[1]);
  // The /proc path lets the open read end be named like a file, much as a shell does for process
  // substitution. It has to stay open until parsing is done.
  auto result = app::ParseSettings({"--config", "/proc/self/fd/" + std::to_string(ends[0])}, LookupIn(env_));
  ::close(ends[0]);
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->fps, 25);

  // A folder exists, so the message is about reading it and differs from the one for a missing
  // file.
  result = app::ParseSettings({"--config", dir_.string()}, LookupIn(env_));
  EXPECT_FALSE(result.settings);
  EXPECT_EQ(result.error, "Config file '" + dir_.string() + "' could not be read.");
}

TEST(Settings, JsonRoundTripAndMasking) {
  app::Settings s;
  s.backendUrl = "http://127.0.0.1:9000";
  s.resourceUrl = "http://127.0.0.1:9001/packs";
  s.speechUrl = "https://tsn.example";
  s.speechCuid = "1234567890123456";
  s.speechToken = "24.0123456789abcdef0123456789abcdef.2592000.1700000000.123456-12345678";
  s.dataDir = "/var/lib/vstudio";
  s.fontFile = "/usr/share/fonts/cjk.ttc";
  s.screenWidth = 1280;
  s.screenHeight = 720;
  s.fps = 30;
  s.logFormat = "json";

  // The second argument asks for masking. The unmasked form is needed for a round trip, since
  // "***" would come back as the token itself.
  nlohmann::json masked = app::ToJson(s, true);
  EXPECT_EQ(masked["speechToken"], "***");
  // Searches the whole dump for a piece from the middle of the token, so a partly masked value or
  // a copy under another key would be noticed.
  EXPECT_EQ(masked.dump().find("2592000"), std::string::npos);
  EXPECT_EQ(masked["screen"], "1280x720");
  EXPECT_EQ(masked["fps"], 30);
  EXPECT_EQ(app::ToJson(app::Settings{}, true)["speechToken"], "");  // nothing to hide

  std::string error;
  // The base holds plain defaults, so a field set above that ToJson dropped or SettingsFromJson
  // ignored would come back as its default and fail the comparison with s.
  auto back = app::SettingsFromJson(app::ToJson(s, false), &error, app::Settings{});
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, s);

  // Keys that are absent keep the base values.
  back = app::SettingsFromJson(nlohmann::json{{"fps", 50}}, &error, s);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->fps, 50);
  EXPECT_EQ(back->backendUrl, s.backendUrl);

  // The nested braces build an object with one key, as nlohmann::json turns a list of pairs that
  // start with a string into an object. These messages start with "Settings JSON", where those for
  // a file start with its path.
  const std::pair<nlohmann::json, std::string> bad[] = {
      {nlohmann::json::array(), "Settings JSON must be a JSON object, got an array."},
      {{{"speechToken", 5}}, "Settings JSON key 'speechToken' expects a string, got a number."},
      {{{"screen", "wide"}}, "Settings JSON key 'screen' expects WIDTHxHEIGHT such as 1920x1080, got 'wide'."},
      {{{"barrageLayout", "tight"}}, "Settings JSON key 'barrageLayout' expects part or packed, got 'tight'."},
      {{{"colour", "red"}},
       "Settings JSON has unknown key 'colour'; expected backend, resources, speech, speechCuid, speechToken, "
       "dataDir, font, screen, fps, logFormat, logLevel, logTime, seed, record, maxPackageMB, maxUnpackedMB, "
       "maxUnpackRatio, keepFreeMB, "
       "stallSeconds, inputLineMax, logLineMax, jsonMaxDepth, audioOut, render, renderFps, frames, framesEvery, "
       "renderDevice, barrageLayout, barrageMaxWait or barrageMaxLines."},
  };
  for (const auto& [json, message] : bad) {
    // Emptied first, so the text compared below must come from this call.
    error.clear();
    EXPECT_FALSE(app::SettingsFromJson(json, &error));
    EXPECT_EQ(error, message);
  }
  // Callers that do not want the message may pass nullptr; the failure still shows in the empty
  // result.
  EXPECT_FALSE(app::SettingsFromJson(nlohmann::json::array(), nullptr));
}

}  // namespace

// Stands outside the unnamed namespace but can still use Env and LookupIn, whose names are visible
// throughout this source file.
TEST(Settings, LimitsReachTheRuntimeInBytes) {
  Env home{{"HOME", "/h"}};
  auto result = app::ParseSettings(
      {"--max-package-mb=3", "--max-unpacked-mb", "5", "--max-unpack-ratio=7", "--keep-free-mb=0", "--stall-seconds=9"},
      LookupIn(home));
  ASSERT_TRUE(result.settings) << result.error;
  const runtime::RuntimeConfig config = app::ToRuntimeConfig(*result.settings);
  // Megabytes become bytes by a shift of 20 bits: 3 MB gives 3 * 1,048,576 = 3,145,728, and the 5
  // MB below give 5,242,880. Seconds and the ratio are passed on without scaling.
  EXPECT_EQ(config.net.packageBytes, 3u << 20);
  EXPECT_EQ(config.net.stallSeconds, 9);
  EXPECT_EQ(config.unpack.maxTotalBytes, 5u << 20);
  EXPECT_EQ(config.unpack.maxRatio, 7u);
  // Zero is a real choice here and must not be replaced by the default of 64 MB.
  EXPECT_EQ(config.unpack.keepFreeBytes, 0u);
  // The answer caps that are no settings keep their defaults.
  EXPECT_EQ(config.net.apiBytes, engine::NetLimits{}.apiBytes);
}
