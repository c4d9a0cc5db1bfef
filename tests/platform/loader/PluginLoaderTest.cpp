#include <gtest/gtest.h>

#include <platform/fs/FileSystem.h>
#include <platform/loader/PluginLoader.h>
#include <platform/video/VideoPlugin.h>

#include <string>

namespace {

// A program still in its build tree takes the plugins built beside it.
TEST(PluginLoaderTest, AProgramInItsBuildTreeLoadsTheBuiltPlugins) {
  EXPECT_TRUE(platform::fs::FileExists(platform::PluginDir() + "/video.so")) << platform::PluginDir();
  std::string error;
  const platform::VideoPlugin* video = platform::LoadVideoPlugin(&error);
  ASSERT_NE(video, nullptr) << error;
  EXPECT_NE(video->open, nullptr);
  // Loaded once: the same table every time.
  EXPECT_EQ(platform::LoadVideoPlugin(&error), video);
  EXPECT_NE(platform::PluginEntry("speech", "vstudio_speech_plugin_1", &error), nullptr) << error;
}

TEST(PluginLoaderTest, AMissingPluginOrEntryIsReportedByName) {
  struct Case {
    const char* plugin;
    const char* entry;
    const char* reason;
  };
  for (const Case& c :
       {Case{"nosuch", "vstudio_video_plugin_1", "the nosuch plugin cannot be loaded ("},
        Case{"video", "vstudio_video_plugin_0", "the video plugin has no vstudio_video_plugin_0"},
        // A name is a file name in the plugin folder, never a path out of it.
        Case{"../plugins/video", "vstudio_video_plugin_1", "the ../plugins/video plugin is not a plugin name"}}) {
    std::string error;
    EXPECT_EQ(platform::PluginEntry(c.plugin, c.entry, &error), nullptr) << c.plugin;
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
  }
}

}  // namespace
