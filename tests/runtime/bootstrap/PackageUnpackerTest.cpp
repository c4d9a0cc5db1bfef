#include <runtime/bootstrap/PackageUnpacker.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/RawZip.h>
#include <platform/zip/ZipWriter.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using runtime::UnpackArchive;

namespace {

namespace stdfs = std::filesystem;

class PackageUnpackerTest : public ::testing::Test {
 protected:
  std::string Target() const { return dir.File("device/Scene/11v1"); }
  bool StagingLeft() const { return stdfs::exists(Target() + runtime::kUnpackingSuffix); }
  std::string Read(const std::string& relative) const {
    return platform::fs::ReadFile(Target() + "/" + relative).value_or("<missing>");
  }
  // Every path below the temporary folder, relative to it.
  std::vector<std::string> Tree() const {
    std::vector<std::string> out;
    for (auto& e : stdfs::recursive_directory_iterator(dir.Path()))
      out.push_back(stdfs::relative(e.path(), dir.Path()).generic_string());
    std::sort(out.begin(), out.end());
    return out;
  }

  testsupport::TempDir dir;
};

TEST_F(PackageUnpackerTest, OddEntryNamesAreWrittenOrSkippedAndNothingLandsOutside) {
  const std::string absolute = dir.File("abs.txt");
  std::string big(5000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13);
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"AssetBundles/", ""},
      {"AssetBundles/studio.unity3d", big},
      {"", "nameless"},
      {"AssetBundles\\win\\a.txt", "backslashes"},
      {"Empty/Folder/", ""},
      {"deep/no/dir/entries.bin", "parents made"},
      {absolute, "absolute"},
      {"\\" + absolute.substr(1), "absolute with a backslash"},
      {"../escape.txt", "climbs out"},
      {"AssetBundles/../../escape2.txt", "climbs out later"},
      {"AssetBundles/./inner/../kept.txt", "stays inside"},
  };
  auto result = UnpackArchive(platform::BuildRawZip(entries), Target(), "");
  ASSERT_TRUE(result.ok) << result.error;

  const struct {
    const char* path;
    std::string content;
  } kept[] = {
      {"AssetBundles/studio.unity3d", big},
      {"AssetBundles/win/a.txt", "backslashes"},
      {"deep/no/dir/entries.bin", "parents made"},
      {"AssetBundles/kept.txt", "stays inside"},
  };
  for (const auto& k : kept) EXPECT_EQ(Read(k.path), k.content) << k.path;
  EXPECT_TRUE(platform::fs::DirectoryExists(Target() + "/Empty/Folder"));
  EXPECT_EQ(result.files, std::size(kept));
  EXPECT_EQ(result.skipped, (std::vector<std::string>{"", absolute, "\\" + absolute.substr(1), "../escape.txt",
                                                      "AssetBundles/../../escape2.txt"}));
  // Only the version folder and what lies in it exist below the temporary folder.
  for (const std::string& p : Tree())
    EXPECT_TRUE(p == "device" || p == "device/Scene" || p.rfind("device/Scene/11v1", 0) == 0) << p;
  EXPECT_FALSE(StagingLeft());
}

TEST_F(PackageUnpackerTest, FailuresLeaveNeitherTheVersionFolderNorTheStagingFolder) {
  platform::ZipWriter locked;
  locked.SetPassword("s3same");
  locked.AddFile("AssetBundles/host.unity3d", "locked bundle");
  const std::string encrypted = *locked.WriteToMemory(nullptr);

  // A good first entry, then one whose data no longer matches its checksum.
  std::string damaged = platform::BuildRawZip({{"AssetBundles/a.txt", "first entry is fine"},
                                               {"AssetBundles/b.txt", "SECOND-ENTRY-DATA"}});
  damaged[damaged.find("SECOND-ENTRY-DATA")] ^= 0x20;

  platform::ZipWriter whole;
  whole.AddFile("AssetBundles/studio.unity3d", std::string(4000, 'x'));
  const std::string complete = *whole.WriteToMemory(nullptr);

  const struct {
    const char* name;
    std::string bytes;
    std::string password;
  } cases[] = {
      {"not an archive", "this is no zip file", ""},
      {"cut short", complete.substr(0, complete.size() / 2), ""},
      {"encrypted, no password", encrypted, ""},
      {"encrypted, wrong password", encrypted, "guess"},
      {"checksum error in the second entry", damaged, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = UnpackArchive(c.bytes, Target(), c.password);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_FALSE(stdfs::exists(Target()));
    EXPECT_FALSE(StagingLeft());
  }
}

TEST_F(PackageUnpackerTest, APasswordOpensEncryptedEntries) {
  for (auto method : {platform::ZipEncryption::Aes256, platform::ZipEncryption::TraditionalPkware}) {
    platform::ZipWriter w;
    w.SetPassword("s3same", method);
    w.AddDirectory("AssetBundles");
    w.AddFile("AssetBundles/host.unity3d", "locked bundle");
    auto result = UnpackArchive(*w.WriteToMemory(nullptr), Target(), "s3same");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(Read("AssetBundles/host.unity3d"), "locked bundle");
    platform::fs::DeleteRecursive(Target());
  }
}

TEST_F(PackageUnpackerTest, AnEmptyArchiveInstallsAnEmptyFolder) {
  auto result = UnpackArchive("", Target(), "");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(stdfs::is_empty(Target()));
}

TEST_F(PackageUnpackerTest, AVersionInstalledMeanwhileIsKeptAndLeftoversOfAnEarlierRunGo) {
  ASSERT_TRUE(platform::fs::WriteFile(Target() + "/AssetBundles/studio.unity3d", "installed first"));
  ASSERT_TRUE(platform::fs::WriteFile(Target() + runtime::kUnpackingSuffix + "/stale.txt", "from a run that stopped"));
  auto result = UnpackArchive(platform::BuildRawZip({{"AssetBundles/studio.unity3d", "second copy"}}), Target(), "");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(Read("AssetBundles/studio.unity3d"), "installed first");
  EXPECT_FALSE(StagingLeft());

  // Without an installed version, the leftovers must not end up in the new one.
  platform::fs::DeleteRecursive(Target());
  ASSERT_TRUE(platform::fs::WriteFile(Target() + runtime::kUnpackingSuffix + "/stale.txt", "from a run that stopped"));
  result = UnpackArchive(platform::BuildRawZip({{"AssetBundles/studio.unity3d", "fresh"}}), Target(), "");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(Read("AssetBundles/studio.unity3d"), "fresh");
  EXPECT_FALSE(stdfs::exists(Target() + "/stale.txt"));
  EXPECT_FALSE(StagingLeft());
}

}  // namespace
