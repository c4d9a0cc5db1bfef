/*
 * The tests call app::RunPack in process with the arguments of the command line and judge its
 * status, its messages and the archive it leaves. Good archives are taken further: they are
 * unpacked or installed, and their assets and models must then load in an engine. Bad arguments
 * must give the right status and message and leave no archive behind. Output is captured around
 * each run, and a capture has to be fetched before the next one of the same stream may begin.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>
#include <tests/support/InstallPackage.h>
#include <tests/support/StudioRuntime.h>
#include <tests/support/TempDir.h>

#include <app/pack/PackCommand.h>
#include <engine/bundle/AssetBundle.h>
#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipReader.h>
#include <runtime/bootstrap/PackageUnpacker.h>
#include <runtime/common/PrefKeys.h>

#include <engine/core/Engine.h>
#include <engine/snapshot/SceneSnapshot.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

namespace {

using testing::ElementsAre;

// Counts only the files directly in the folder; subfolders and what they hold do not add to the
// number.
std::size_t FileCount(const std::string& folder) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

// Names come in the order the archive lists them. An archive that cannot be opened gives an empty
// list, so the caller's expectation fails rather than the test crashing on a null reader.
std::vector<std::string> EntryNames(const std::string& archive) {
  std::vector<std::string> names;
  auto reader = platform::ZipReader::OpenMemory(archive, "", nullptr);
  for (std::size_t i = 0; reader && i < reader->Count(); ++i) names.push_back(reader->Entry(i).name);
  return names;
}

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
    // ElementsAre fixes both order and number: the folder's entry first, then the bundle, and
    // nothing else from the source folder.
    EXPECT_THAT(EntryNames(*archive), ElementsAre("AssetBundles/", std::string("AssetBundles/") + c.bundleFile));

    const std::string folder = dir.File("StreamingAssets/7/kind1-2024-05-01 10-00-00");
    // Installed as the loading scene installs a download.
    const runtime::UnpackResult unpacked = runtime::UnpackArchive(*archive, folder, "");
    ASSERT_TRUE(unpacked.ok) << unpacked.error;
    EXPECT_TRUE(unpacked.skipped.empty());
    testsupport::EngineHarness h;
    // The bundle is loaded from the unpacked copy, not from the package source, so damage done
    // while packing or unpacking would show here.
    auto bundle = engine::AssetBundle::LoadFromFile(h.engine(), folder + "/AssetBundles/" + c.bundleFile);
    ASSERT_NE(bundle, nullptr) << h.log().Joined();
    EXPECT_NE(bundle->LoadAsset(c.asset), nullptr);
  }
}

TEST(PackCommand, PacksAStudioWithItsSetAndPresenterWhoseModelsLoad) {
  testsupport::TempDir dir;
  const std::string art = VSTUDIO_TEST_ART;
  struct Case {
    const char* kind;
    std::vector<std::string> options;
    // How many files the options should add. Zero means the output is not searched for a count of
    // art files.
    std::size_t artFiles;
  };
  // For the studio, `icons=icons` names a folder, so its files are counted from disk and added to
  // the one model: with 3 icons that is 1 + 3 = 4. Adding an icon to the art folder therefore
  // needs no change here.
  const Case cases[] = {
      {"studio",
       {"--art", "AssetBundles/studio.glb=models/studio_b.glb", "--art", "icons=icons", "--art-folder", art},
       1 + FileCount(art + "/icons")},
      {"host", {"--art", "AssetBundles/presenter.glb=models/presenter.glb"}, 1},  // the build's art folder
      {"action", {}, 0},
  };
  // One runtime receives all three archives, because the studio entered after the loop draws on
  // what each of them brought.
  testsupport::StudioRuntime s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string archivePath = dir.File(std::string(c.kind) + ".zip");
    std::vector<std::string> args = {testsupport::DemoPackageSource(c.kind), archivePath};
    args.insert(args.end(), c.options.begin(), c.options.end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = app::RunPack(args);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << testing::internal::GetCapturedStderr();
    // The message in the assertion above is evaluated only when it fails, and the test ends there.
    // On success the capture is still open, and the next round could not start its own until it is
    // fetched here.
    testing::internal::GetCapturedStderr();
    if (c.artFiles > 0) {
      EXPECT_THAT(out, testing::HasSubstr("with " + std::to_string(c.artFiles) + " art files"));
    }
    auto archive = platform::fs::ReadFile(archivePath);
    ASSERT_TRUE(archive);
    const std::vector<std::string> names = EntryNames(*archive);
    // The 2 are the AssetBundles folder and the bundle file. With 4 art files the archive holds 6
    // entries, so a packed art folder such as icons must not add an entry of its own.
    EXPECT_EQ(names.size(), 2 + c.artFiles);
    s.InstallArchive(c.kind, *archive);
  }
  s.SetStudioType(runtime::kStudioType3D);
  ASSERT_TRUE(s.EnterStudio());
  s.driver().Frame();

  const nlohmann::json snapshot = nlohmann::json::parse(*s.engine().System<engine::SceneSnapshot>().Write());
  std::set<std::string> paths;
  for (const auto& o : snapshot["objects"]) paths.insert(o["path"].get<std::string>());
  // The set and the presenter must hang below the objects cloned from the bundles. The path down
  // to the jaw shows that the presenter's nested bones arrived too, not just its mesh.
  for (const char* path :
       {"VR_scene_4(Clone)/StudioSet/Floor", "VR_scene_4(Clone)/StudioSet/Screen", "VR_scene_4(Clone)/StudioSet/Desk",
        "VR_model_1(Clone)/Presenter/HeadMesh", "VR_model_1(Clone)/Presenter/Hips/Spine/Neck/Head/Jaw"})
    EXPECT_TRUE(paths.count(path)) << path;
  // Being a set, this ignores how often a model is used. The comparison below also fails if any
  // further model of this type is loaded.
  std::set<std::string> loaded;
  for (const auto& m : snapshot["models"])
    if (m["type"] == "Model" && m["loaded"] == true) loaded.insert(m["model"].get<std::string>());
  // The studio's model appears under its entry name studio.glb, although the file it was packed
  // from is studio_b.glb.
  EXPECT_EQ(loaded, (std::set<std::string>{"presenter.glb", "studio.glb"}));
  EXPECT_TRUE(s.log().Texts(platform::LogLevel::Error).empty()) << s.log().Joined();
}

TEST(PackCommand, RefusesBadUseWithAClearMessage) {
  testsupport::TempDir dir;
  // This file stands where a folder would be needed in `plain.txt/a.zip`. It is also readable art,
  // so the cases that use it are refused for their entry or location and not for a missing file.
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("plain.txt"), "x"));
  const std::string source = testsupport::DemoPackageSource("host");
  // In these cases status 2 goes with arguments that are wrong in themselves, and 1 with a run
  // whose folders, files or entries cannot be used. The message need only be part of the error
  // output.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Most cases change one thing in an otherwise usable command, so the message shows which check
  // refused it. In the `../plain.txt` case the path from the folder art leads back to the file
  // written above, which exists but lies outside that folder. The last case asks for the entry
  // that the host package's own bundle already takes.
  const Case cases[] = {
      {{}, 2, "vstudio pack: give the source folder and the archive, SOURCE_DIR ARCHIVE; see 'vstudio pack --help'.\n"},
      {{source}, 2, "vstudio pack: give the source folder and the archive"},
      {{source, dir.File("a.zip"), "extra"}, 2, "vstudio pack: give the source folder and the archive"},
      {{source, dir.File("a.zip"), "--fast"}, 2, "vstudio pack: unknown option '--fast'; see 'vstudio pack --help'.\n"},
      {{dir.File("nowhere"), dir.File("a.zip")}, 1, "the source folder '" + dir.File("nowhere") + "' does not exist"},
      {{source, dir.Path()}, 1, "the archive '" + dir.Path() + "' could not be written"},
      {{source, dir.File("plain.txt/a.zip")}, 1, "could not be written"},
      {{source, dir.File("a.zip"), "--art"}, 2, "--art needs a value"},
      {{source, dir.File("a.zip"), "--art", "presenter.glb"}, 2, "--art takes ENTRY=FILE, not 'presenter.glb'"},
      {{source, dir.File("a.zip"), "--art", "=models/presenter.glb"}, 2, "--art takes ENTRY=FILE"},
      {{source, dir.File("a.zip"), "--art", "a.glb=models/presenter.glb", "--art", "a.glb=models/studio_a.glb"},
       2,
       "the archive entry 'a.glb' is given twice"},
      {{source, dir.File("a.zip"), "--arts", "a=b"}, 2, "unknown option '--arts'"},
      {{source, dir.File("a.zip"), "--art", "a.glb=models/nobody.glb", "--art-folder", dir.Path()},
       1,
       "models/nobody.glb', which cannot be read"},
      {{source, dir.File("a.zip"), "--art", "a.glb=../plain.txt", "--art-folder", dir.File("art")},
       1,
       "which is outside the art folder"},
      {{source, dir.File("a.zip"), "--art", "../a.glb=plain.txt", "--art-folder", dir.Path()},
       1,
       "an entry is a relative path inside the archive"},
      {{source, dir.File("a.zip"), "--art", "AssetBundles/host.unity3d=plain.txt", "--art-folder", dir.Path()},
       1,
       "already holds 'AssetBundles/host.unity3d'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    testing::internal::CaptureStderr();
    EXPECT_EQ(app::RunPack(c.args), c.status);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr(c.message));
  }
  // Nearly all the cases share this path, so one look after the loop shows that none of them left
  // an archive, not even those refused over their art.
  EXPECT_FALSE(platform::fs::FileExists(dir.File("a.zip")));

  // Help counts as success and goes to standard output, where the errors above were read from
  // standard error.
  testing::internal::CaptureStdout();
  EXPECT_EQ(app::RunPack({"--help"}), 0);
  EXPECT_THAT(
      testing::internal::GetCapturedStdout(),
      testing::HasSubstr("Usage: vstudio pack SOURCE_DIR ARCHIVE [--art ENTRY=FILE]... [--art-folder DIR]\n\n"));
}

}  // namespace
