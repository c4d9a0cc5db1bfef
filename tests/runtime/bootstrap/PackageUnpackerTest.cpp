/*
 * Checks UnpackArchive and StageArchive on archives built in memory: what arrives in the version
 * folder, and what is left when unpacking fails. Each test works below a temporary folder of its
 * own, with Target() as the version folder and the same path plus kUnpackingSuffix as the staging
 * folder. A recurring check is that a failed or cancelled run leaves neither of the two behind.
 * The cases cover odd entry names, passwords, damaged data, size limits, several threads and the
 * leftovers of earlier runs.
 */
#include <runtime/bootstrap/PackageUnpacker.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/RawZip.h>
#include <platform/zip/ZipWriter.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

using runtime::UnpackArchive;

namespace {

namespace stdfs = std::filesystem;

class PackageUnpackerTest : public ::testing::Test {
 protected:
  // Two folders lie above the version folder and the fixture creates neither, so unpacking into it
  // has to make them.
  std::string Target() const { return dir.File("device/Scene/11v1"); }
  bool StagingLeft() const { return stdfs::exists(Target() + runtime::kUnpackingSuffix); }
  std::string Read(const std::string& relative) const {
    // A file that cannot be read gives a text that no test writes, so the comparison fails with a
    // clear message instead of reading an empty optional.
    return platform::fs::ReadFile(Target() + "/" + relative).value_or("<missing>");
  }
  // Every path below the temporary folder, relative to it.
  std::vector<std::string> Tree() const {
    std::vector<std::string> out;
    // generic_string gives forward slashes on every platform, so the paths can be compared with
    // literals.
    for (auto& e : stdfs::recursive_directory_iterator(dir.Path()))
      out.push_back(stdfs::relative(e.path(), dir.Path()).generic_string());
    std::sort(out.begin(), out.end());
    return out;
  }

  testsupport::TempDir dir;
};

TEST_F(PackageUnpackerTest, OddEntryNamesAreWrittenOrSkippedAndNothingLandsOutside) {
  // A real path inside the temporary folder, so that Tree() would show the file if the entry were
  // written there after all.
  const std::string absolute = dir.File("abs.txt");
  std::string big(5000, '\0');
  // 13 is odd, so i * 13 cut to a byte runs through all 256 values before it repeats. The content
  // thus holds NUL and line-end bytes, which a write as text or as a C string would spoil.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13);
  // Thirteen entries: six files to write, two folders and five names to skip. What decides is
  // where a name leads and not whether it has dots in it: "AssetBundles/./inner/../kept.txt"
  // resolves to "AssetBundles/kept.txt" and is written, while "AssetBundles/../../escape2.txt"
  // ends above the target and is skipped.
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
      {"AssetBundles/twice.txt", "the earlier entry"},
      {"AssetBundles/twice.txt", "the later entry"},
  };
  auto result = UnpackArchive(platform::BuildRawZip(entries), Target(), "");
  ASSERT_TRUE(result.ok) << result.error;

  const struct {
    const char* path;
    std::string content;
  } kept[] = {
      {"AssetBundles/studio.unity3d", big},          {"AssetBundles/win/a.txt", "backslashes"},
      {"deep/no/dir/entries.bin", "parents made"},   {"AssetBundles/kept.txt", "stays inside"},
      {"AssetBundles/twice.txt", "the later entry"},
  };
  for (const auto& k : kept) EXPECT_EQ(Read(k.path), k.content) << k.path;
  EXPECT_TRUE(platform::fs::DirectoryExists(Target() + "/Empty/Folder"));
  // Folder entries do not count as files, so the expected number is 5 + 1 = 6.
  EXPECT_EQ(result.files, std::size(kept) + 1);  // the repeated name was written twice
  // Skipped names are reported just as the archive spells them, and in its order.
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
  std::string damaged = platform::BuildRawZip(
      {{"AssetBundles/a.txt", "first entry is fine"}, {"AssetBundles/b.txt", "SECOND-ENTRY-DATA"}});
  // The raw archive holds the text uncompressed, so it can be found there. Flipping one bit turns
  // the first "S" into "s" and leaves every length alone, so only the checksum can tell.
  damaged[damaged.find("SECOND-ENTRY-DATA")] ^= 0x20;

  platform::ZipWriter whole;
  whole.AddFile("AssetBundles/studio.unity3d", std::string(4000, 'x'));
  const std::string complete = *whole.WriteToMemory(nullptr);

  // A zip file keeps its directory at the end, so the half that is "cut short" has lost it.
  const struct {
    const char* name;
    std::string bytes;
    std::string password;
  } cases[] = {
      {"not an archive", "this is no zip file", ""},       {"cut short", complete.substr(0, complete.size() / 2), ""},
      {"encrypted, no password", encrypted, ""},           {"encrypted, wrong password", encrypted, "guess"},
      {"checksum error in the second entry", damaged, ""},
  };
  // The rows share one target, so each of them also relies on the row before having left nothing
  // there.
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
    // An installed version is kept by a later run. Without this the second round would read the
    // first round's file and pass without having tried its own encryption method.
    platform::fs::DeleteRecursive(Target());
  }
}

TEST_F(PackageUnpackerTest, ArchivesThatWouldCostTheDeviceTooMuchOrHoldNothingInstallNothing) {
  runtime::UnpackLimits small;
  // Two files of 4000 bytes each stay below 6000 but come to 8000 together, so the limit has to be
  // held against the sum.
  small.maxTotalBytes = 6000;
  runtime::UnpackLimits spare;
  spare.keepFreeBytes = std::uint64_t{1} << 62;  // more than any disk has
  const struct {
    const char* name;
    std::string bytes;
    runtime::UnpackLimits limits;
    // Part of the expected message, enough to tell which check turned the archive down.
    const char* error;
    // The most bytes that may have been written by the time of the refusal. With 0 the archive has
    // to be refused before any data is written; the one that declares 100 bytes may get as far as
    // those.
    std::uint64_t maxWritten;
  } cases[] = {
      {"no entries at all", "", {}, "holds no file", 0},
      {"only folders", platform::BuildRawZip({{"AssetBundles/", ""}, {"More/", ""}}), {}, "holds no file", 0},
      {"only names that leave the folder",
       platform::BuildRawZip({{"../out.txt", "x"}, {"/abs.txt", "y"}}),
       {},
       "holds no file",
       0},
      // 1 GiB of zeros in about a megabyte, declared as such.
      {"a bomb that tells its size",
       platform::BuildZeroBomb("AssetBundles/studio.unity3d", 1024),
       {},
       "times its size",
       0},
      // 64 MiB of zeros declared as 100 bytes: stopped at the lie.
      {"a bomb that lies about its size",
       platform::BuildZeroBomb("AssetBundles/studio.unity3d", 64, 100),
       {},
       "more data than the 100 bytes it declares",
       100},
      {"more than the total limit",
       platform::BuildRawZip({{"a.bin", std::string(4000, 'a')}, {"b.bin", std::string(4000, 'b')}}), small,
       "more than the limit of", 0},
      {"not enough free space", platform::BuildRawZip({{"a.bin", "a"}}), spare, "Not enough free space", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = UnpackArchive(c.bytes, Target(), "", c.limits);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_LE(result.bytes, c.maxWritten);
    EXPECT_FALSE(stdfs::exists(Target()));
    EXPECT_FALSE(StagingLeft());
  }
  // A valid archive without the bundle the studio needs still installs.
  auto result = UnpackArchive(platform::BuildRawZip({{"AssetBundles/readme.txt", "no bundle here"}}), Target(), "");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(Read("AssetBundles/readme.txt"), "no bundle here");
}

TEST_F(PackageUnpackerTest, ALargeArchiveIsWrittenSideBySideAsIfInOrder) {
  // Large enough for several threads; a repeated name keeps the later entry.
  std::vector<std::pair<std::string, std::string>> entries;
  for (char c = 'a'; c < 'i'; ++c)
    entries.push_back({std::string("AssetBundles/") + c + ".unity3d", std::string(1 << 20, c)});
  // The earlier copy has 2 MiB and the later one 15 bytes. On separate threads the small one could
  // finish first and then be overwritten, or end up with the tail of the large one behind it.
  entries.push_back({"AssetBundles/twice.unity3d", std::string(2 << 20, 't')});
  entries.push_back({"AssetBundles/twice.unity3d", "the later entry"});
  const std::string zip = platform::BuildRawZip(entries);
  auto result = UnpackArchive(zip, Target(), "");
  ASSERT_TRUE(result.ok) << result.error;
  // The last two entries share a name and are checked separately. Comparing inside EXPECT_TRUE
  // keeps a failure from printing two strings of a megabyte each.
  for (std::size_t i = 0; i + 2 < entries.size(); ++i) EXPECT_TRUE(Read(entries[i].first) == entries[i].second) << i;
  EXPECT_EQ(Read("AssetBundles/twice.unity3d"), "the later entry");
  // Both entries of the repeated name count as files, and both count in the bytes below: 8 MiB + 2
  // MiB + 15 = 10485775.
  EXPECT_EQ(result.files, entries.size());
  std::uint64_t total = 0;
  for (const auto& e : entries) total += e.second.size();
  EXPECT_EQ(result.bytes, total);

  // One damaged entry fails the archive, however far the other threads got.
  std::string damaged = zip;
  // A run of 'f' this long occurs only in that entry's data. One byte inside it changes while the
  // length stays, so the entry fails by its checksum.
  damaged[damaged.find(std::string(1 << 20, 'f')) + 12345] = 'x';
  // A second target is needed because the version installed above stays in Target(), where the
  // checks for an absent folder could not hold.
  const std::string other = dir.File("device/Scene/11v2");
  result = UnpackArchive(damaged, other, "");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("f.unity3d"), std::string::npos) << result.error;
  EXPECT_FALSE(stdfs::exists(other));
  EXPECT_FALSE(stdfs::exists(other + runtime::kUnpackingSuffix));
}

TEST_F(PackageUnpackerTest, ProgressCountsEveryFileWrittenFromEachThread) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (char c = 'a'; c < 'g'; ++c) entries.push_back({std::string(1, c) + ".bin", std::string(1 << 20, c)});
  entries.push_back({"skipped/../../out.txt", "climbs out"});  // not a file it writes
  // The callback is called from the unpacking threads, so this lock guards both containers.
  std::mutex mutex;
  std::vector<std::size_t> told;
  std::set<std::size_t> totals;
  auto result = runtime::StageArchive(runtime::UnpackSource{platform::BuildRawZip(entries), {}}, Target(), "", {},
                                      nullptr, [&](std::size_t files, std::size_t total) {
                                        std::lock_guard lock(mutex);
                                        told.push_back(files);
                                        totals.insert(total);
                                      });
  ASSERT_TRUE(result.ok) << result.error;
  // Calls from different threads can arrive out of order, so the counts are sorted before the
  // comparison. Each number from 1 to 6 then has to occur exactly once, which a lost or doubled
  // count would break.
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
  // The set folds equal totals into one, so {6} means that each call gave the same total and that
  // the skipped entry was not part of it.
  EXPECT_EQ(totals, std::set<std::size_t>{6});
}

TEST_F(PackageUnpackerTest, ACancelledUnpackingLeavesNothing) {
  // Set before the call, so the outcome does not depend on how fast the threads are.
  std::atomic<bool> cancel{true};
  auto result = runtime::StageArchive(runtime::UnpackSource{platform::BuildRawZip({{"a.txt", "a"}}), {}}, Target(), "",
                                      {}, &cancel);
  EXPECT_FALSE(result.ok);
  // Cancelling also clears ok, and this flag is what tells it from a real failure.
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(stdfs::exists(Target()));
  EXPECT_FALSE(StagingLeft());
}

TEST_F(PackageUnpackerTest, AVersionInstalledMeanwhileIsKeptAndLeftoversOfAnEarlierRunGo) {
  // Both the version folder and an old staging folder exist before the run. The run still reports
  // success, but its own copy gives way to the installed one.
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
  // The old file would turn up here if the staging folder were used again without being emptied
  // first.
  EXPECT_FALSE(stdfs::exists(Target() + "/stale.txt"));
  EXPECT_FALSE(StagingLeft());
}

}  // namespace
