#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>
#include <tests/support/InstallPackage.h>
#include <tests/support/TempDir.h>

#include <app/pack/PackCommand.h>
#include <engine/bundle/AssetBundle.h>
#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipReader.h>
#include <runtime/bootstrap/PackageUnpacker.h>

namespace {

using testing::ElementsAre;

TEST(PackCommand, PacksEachDemoPackageIntoAnArchiveThatInstallsAndLoads) {
  struct Case {
    const char* kind;
    const char* bundleFile;
    const char* asset;
  };
  const Case cases[] = {
      {"studio", "studio.unity3d", "VR_scene_4"},
      {"host", "host.unity3d", "VR_model_1"},
      {"action", "particle.unity3d", "Particle System"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    testsupport::TempDir dir;
    const std::string archivePath = dir.File(std::string(c.kind) + ".zip");
    testing::internal::CaptureStdout();
    ASSERT_EQ(app::RunPack({testsupport::DemoPackageSource(c.kind), archivePath}), 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr("Packed"));

    auto archive = platform::fs::ReadFile(archivePath);
    ASSERT_TRUE(archive);
    auto reader = platform::ZipReader::OpenMemory(*archive, "", nullptr);
    ASSERT_NE(reader, nullptr);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < reader->Count(); ++i) names.push_back(reader->Entry(i).name);
    EXPECT_THAT(names, ElementsAre("AssetBundles/", std::string("AssetBundles/") + c.bundleFile));

    const std::string folder = dir.File("StreamingAssets/7/kind1-2024-05-01 10-00-00");
    // Installed as the loading scene installs a download.
    const runtime::UnpackResult unpacked = runtime::UnpackArchive(*archive, folder, "");
    ASSERT_TRUE(unpacked.ok) << unpacked.error;
    EXPECT_TRUE(unpacked.skipped.empty());
    testsupport::EngineHarness h;
    auto bundle = engine::AssetBundle::LoadFromFile(h.engine(), folder + "/AssetBundles/" + c.bundleFile);
    ASSERT_NE(bundle, nullptr) << h.log().Joined();
    EXPECT_NE(bundle->LoadAsset(c.asset), nullptr);
  }
}

TEST(PackCommand, RefusesBadUseWithAClearMessage) {
  testsupport::TempDir dir;
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("plain.txt"), "x"));
  const std::string source = testsupport::DemoPackageSource("host");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{}, 2, "vstudio pack: give the source folder and the archive, SOURCE_DIR ARCHIVE; see 'vstudio pack --help'.\n"},
      {{source}, 2, "vstudio pack: give the source folder and the archive"},
      {{source, dir.File("a.zip"), "extra"}, 2, "vstudio pack: give the source folder and the archive"},
      {{source, dir.File("a.zip"), "--fast"}, 2, "vstudio pack: unknown option '--fast'; see 'vstudio pack --help'.\n"},
      {{dir.File("nowhere"), dir.File("a.zip")}, 1, "the source folder '" + dir.File("nowhere") + "' does not exist"},
      {{source, dir.Path()}, 1, "the archive '" + dir.Path() + "' could not be written"},
      {{source, dir.File("plain.txt/a.zip")}, 1, "could not be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    testing::internal::CaptureStderr();
    EXPECT_EQ(app::RunPack(c.args), c.status);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr(c.message));
  }
  EXPECT_FALSE(platform::fs::FileExists(dir.File("a.zip")));

  testing::internal::CaptureStdout();
  EXPECT_EQ(app::RunPack({"--help"}), 0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr("Usage: vstudio pack SOURCE_DIR ARCHIVE\n\n"));
}

}  // namespace
