/*
 * Checks how the assets folder and the first scene are chosen: a flag beats an environment
 * variable, which beats the default, and neither key is accepted in settings JSON. The parsing
 * tests hand app::ParseSettings a map in place of the process environment. The last test passes
 * settings on to app::CreateRuntime, which has to find the named scene below the assets folder
 * before it returns a runtime.
 */
#include <app/common/RuntimeSetup.h>
#include <app/settings/Settings.h>

#include <runtime/bridge/RecordingHost.h>

#include <tests/support/TempDir.h>

#include <map>

#include <gtest/gtest.h>

namespace {

// The lambda keeps a reference to env, so the map must outlive the lookup. An unset name gives
// nullptr, which stays distinct from a variable set to "".
app::EnvLookup LookupIn(const std::map<std::string, std::string>& env) {
  return [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

TEST(AssetsFolderSetting, FlagOverEnvironmentAndNeverFromAHostsConfig) {
  std::map<std::string, std::string> env{{"HOME", "/h"}};
  auto result = app::ParseSettings({}, LookupIn(env));
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->assetsDir, "");  // found beside the program later

  env["VSTUDIO_ASSETS"] = "/env/assets";
  result = app::ParseSettings({}, LookupIn(env));
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->assetsDir, "/env/assets");

  result = app::ParseSettings({"--assets", "/flag/assets"}, LookupIn(env));
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->assetsDir, "/flag/assets");

  // An empty value after '=' is refused; it does not fall back to /env/assets, which is still set
  // here.
  result = app::ParseSettings({"--assets="}, LookupIn(env));
  EXPECT_EQ(result.error, "--assets expects a directory, got ''.");

  std::string error;
  EXPECT_FALSE(app::SettingsFromJson(nlohmann::json{{"assets", "/x"}}, &error));
  EXPECT_NE(error.find("unknown key 'assets'"), std::string::npos) << error;
  EXPECT_FALSE(app::ToJson(app::Settings{}, false).contains("assets"));
}

TEST(SceneSetting, FlagOverEnvironmentNamesOnlyAScene) {
  std::map<std::string, std::string> env{{"HOME", "/h"}};
  auto result = app::ParseSettings({}, LookupIn(env));
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->firstScene, "Loading");

  env["VSTUDIO_SCENE"] = "Studio";
  result = app::ParseSettings({}, LookupIn(env));
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->firstScene, "Studio");
  result = app::ParseSettings({"--scene", "Joystick"}, LookupIn(env));
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->firstScene, "Joystick");

  // A name becomes a file name below the assets: nothing that leaves the folder.
  for (const char* bad : {"", "../Loading", "scenes/Studio", "a b", "Studio.json", "/etc/passwd"}) {
    SCOPED_TRACE(bad);
    // The '=' form keeps the value in the flag's own argument, so the empty name is tested like
    // the others. VSTUDIO_SCENE still holds 'Studio', yet a bad flag does not fall back to it.
    result = app::ParseSettings({std::string("--scene=") + bad}, LookupIn(env));
    EXPECT_FALSE(result.settings);
    EXPECT_EQ(result.error,
              std::string("--scene expects a scene name of letters, digits, '_' and '-', got '") + bad + "'.");
  }
  EXPECT_NE(app::HelpText().find("--scene NAME"), std::string::npos);
  std::string error;
  EXPECT_FALSE(app::SettingsFromJson(nlohmann::json{{"scene", "Studio"}}, &error));
}

TEST(SceneSetting, ASampleSceneStartsWithoutABackendAndAMissingOneIsRefused) {
  testsupport::TempDir data;
  auto host = std::make_shared<runtime::RecordingHost>();
  app::Settings settings = app::DefaultSettings();
  settings.dataDir = data.Path();
  settings.assetsDir = VSTUDIO_TEST_ASSETS;
  std::string error;

  // Neither the backend nor the first scene differs from the defaults here, and that pair is
  // refused. With Joystick as first scene the same settings start without a backend.
  EXPECT_FALSE(app::CreateRuntime(settings, host, nullptr, &error));
  EXPECT_NE(error.find("No backend is set"), std::string::npos) << error;

  settings.firstScene = "Joystick";
  auto rt = app::CreateRuntime(settings, host, nullptr, &error);
  ASSERT_TRUE(rt) << error;
  EXPECT_EQ(rt->engine().activeScene()->name(), "Joystick");
  // Release this runtime before the next attempt, which uses the same data folder.
  rt.reset();

  settings.firstScene = "NoSuchScene";
  EXPECT_FALSE(app::CreateRuntime(settings, host, nullptr, &error));
  EXPECT_EQ(error, "The assets folder '" + std::string(VSTUDIO_TEST_ASSETS) +
                       "' has no scene 'NoSuchScene' (scenes/NoSuchScene.json); see 'vstudio run --help'.");
}

}  // namespace
