#include <app/settings/Settings.h>

#include <map>

#include <gtest/gtest.h>

namespace {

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

  result = app::ParseSettings({"--assets="}, LookupIn(env));
  EXPECT_EQ(result.error, "--assets expects a directory, got ''.");

  std::string error;
  EXPECT_FALSE(app::SettingsFromJson(nlohmann::json{{"assets", "/x"}}, &error));
  EXPECT_NE(error.find("unknown key 'assets'"), std::string::npos) << error;
  EXPECT_FALSE(app::ToJson(app::Settings{}, false).contains("assets"));
}

}  // namespace
