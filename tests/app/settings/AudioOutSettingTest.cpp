/*
 * Follows the audioOut path from environment, flag and JSON into a runtime that records its sound
 * as a WAV file. The runtime has to be ticked and then destroyed before the file is read back,
 * because its destruction completes the recording.
 */
#include <app/common/RuntimeSetup.h>
#include <app/settings/Settings.h>

#include <platform/audio/Audio.h>
#include <platform/fs/FileSystem.h>
#include <runtime/bridge/RecordingHost.h>
#include <tests/support/TempDir.h>

#include <map>

#include <gtest/gtest.h>

namespace {

TEST(AudioOutSetting, FromEveryPlaceAndARecordingThatFollowsTheRuntime) {
  std::map<std::string, std::string> env{{"HOME", "/h"}, {"VSTUDIO_AUDIO_OUT", "/env/out.wav"}};
  auto lookup = [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  auto result = app::ParseSettings({}, lookup);
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->audioOut, "/env/out.wav");
  result = app::ParseSettings({"--audio-out", "/flag/out.wav"}, lookup);
  ASSERT_TRUE(result.settings) << result.error;
  EXPECT_EQ(result.settings->audioOut, "/flag/out.wav");
  auto fromJson = app::SettingsFromJson(nlohmann::json{{"audioOut", "/cfg/out.wav"}}, nullptr);
  ASSERT_TRUE(fromJson);
  EXPECT_EQ(fromJson->audioOut, "/cfg/out.wav");

  testsupport::TempDir dir;
  app::Settings settings = app::DefaultSettings();
  settings.backendUrl = "http://127.0.0.1:9";
  settings.dataDir = dir.File("data");
  settings.assetsDir = VSTUDIO_TEST_ASSETS;
  auto host = std::make_shared<runtime::RecordingHost>();
  std::string error;
  // The parent folder does not exist, so creation has to fail up front, with a message that names
  // both the path and the flag to change.
  settings.audioOut = dir.File("no-such-folder/out.wav");
  EXPECT_FALSE(app::CreateRuntime(settings, host, nullptr, &error));
  EXPECT_NE(error.find("no-such-folder/out.wav"), std::string::npos) << error;
  EXPECT_NE(error.find("--audio-out"), std::string::npos) << error;

  settings.audioOut = dir.File("out.wav");
  auto rt = app::CreateRuntime(settings, host, nullptr, &error);
  ASSERT_TRUE(rt) << error;
  // 30 ticks of 0.1 s advance the runtime clock by 3.0 s, which is the length expected below. The
  // tolerance of 1e-3 s leaves room for rounding to whole samples.
  for (int i = 0; i < 30; ++i) rt->Tick(0.1);
  rt.reset();  // completes the file
  auto bytes = platform::fs::ReadFile(settings.audioOut);
  ASSERT_TRUE(bytes);
  auto wav = platform::DecodeWav(*bytes, nullptr);
  ASSERT_TRUE(wav);
  EXPECT_NEAR(wav->Seconds(), 3.0, 1e-3);  // silence, on the runtime clock
}

}  // namespace
