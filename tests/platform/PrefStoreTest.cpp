/*
 * Tests a file-backed preference store through its public calls and through what it leaves on
 * disk. The fixture gives each test its own temporary folder and a logger with a capturing sink,
 * so a test can assert that the store stayed silent or reported a problem. Tests prepare the path
 * first and then call Open, which yields null when the path can't be used. Persistence is checked
 * by destroying one store and opening another on the same path.
 */
#include <platform/prefs/PrefStore.h>

#include <platform/fs/FileSystem.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

using platform::PrefStore;

class PrefStoreTest : public ::testing::Test {
 protected:
  // Member initializers run before this body, so sink already exists here although it is declared
  // last.
  PrefStoreTest() { log.AddSink(sink); }

  std::unique_ptr<PrefStore> Open() { return PrefStore::Open(path, log); }

  std::vector<std::string> FilesBeside() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
      names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to compare reliably.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay above path, whose initializer calls it; members are initialized in declaration
  // order.
  testsupport::TempDir dir;
  std::string path = dir.File("data/prefs.db");  // parent folder does not exist yet
  platform::Logger log;
  std::shared_ptr<platform::CaptureSink> sink = std::make_shared<platform::CaptureSink>();
};

TEST_F(PrefStoreTest, SetGetDeleteAndHas) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  // A missing key and a stored empty string both read as "", so only HasKey tells them apart.
  EXPECT_EQ(store->GetString("token"), "");
  EXPECT_FALSE(store->HasKey("token"));

  store->SetString("token", "abc");
  store->SetString("empty", "");
  EXPECT_EQ(store->GetString("token"), "abc");
  EXPECT_TRUE(store->HasKey("token"));
  EXPECT_TRUE(store->HasKey("empty"));  // written, even though empty

  store->SetString("token", "def");
  EXPECT_EQ(store->GetString("token"), "def");
  store->DeleteKey("token");
  store->DeleteKey("never-written");
  EXPECT_FALSE(store->HasKey("token"));
  EXPECT_EQ(store->GetString("token"), "");
  // Reading a missing key and deleting one that was never written are ordinary use and must log
  // nothing.
  EXPECT_TRUE(sink->Lines().empty()) << sink->Joined();
}

TEST_F(PrefStoreTest, ValuesSurviveReopenExactly) {
  // The values hold quotes, SQL text, multi-byte characters, a NUL with an explicit length of 5,
  // and 100,000 bytes, all of which must come back byte for byte.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"quotes", R"(it's "quoted"; DROP TABLE prefs; --)"},
      {"unicode", "直播间 🎤 ünïcödé"},
      {"key with 'quote\"", "v"},
      {"binary", std::string("a\0b\nc", 5)},
      {"long", std::string(100000, 'z')},
  };
  {
    // This store is destroyed at the end of the block, so the reads below can only be served from
    // the file.
    auto store = Open();
    ASSERT_NE(store, nullptr);
    for (const auto& [k, v] : values) store->SetString(k, v);
  }
  auto store = Open();
  ASSERT_NE(store, nullptr);
  for (const auto& [k, v] : values) EXPECT_EQ(store->GetString(k), v) << k;
  EXPECT_EQ(FilesBeside(), std::vector<std::string>{"prefs.db"});  // no journal or wal left behind
}

TEST_F(PrefStoreTest, FileIsOwnerOnly) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  store->SetString("k", "v");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PrefStoreTest, DamagedFileIsMovedAsideAndReplaced) {
  struct Case {
    std::string name;
    std::function<std::string()> content;
  };
  const std::vector<Case> cases = {
      {"garbage", [] { return std::string(4096, '\x5a'); }},
      {"short garbage", [] { return std::string("not a database"); }},
      {"corrupt pages",
       [this] {
         {
           // 200 values of 200 bytes are at least 40,000 bytes, so the file reaches well past the
           // first 4096 that the damage below spares. The block closes the store before the file
           // is read.
           auto store = Open();
           for (int i = 0; i < 200; ++i) store->SetString("key" + std::to_string(i), std::string(200, 'v'));
         }
         std::string bytes = *platform::fs::ReadFile(path);
         for (size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = '\xff';  // keep the header, wreck the pages
         return bytes;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away the file moved aside by the previous case. For the first two cases nothing
    // recreates the folder, so WriteFile has to do it.
    platform::fs::DeleteRecursive(std::filesystem::path(path).parent_path().string());
    std::string bytes = c.content();
    ASSERT_TRUE(platform::fs::WriteFile(path, bytes));
    // Building the content may itself open a store, so the sink is cleared only afterwards; the
    // single error counted below then belongs to the Open that follows.
    sink->Clear();

    auto store = Open();
    ASSERT_NE(store, nullptr);
    // The corrupt-pages file did hold key1, so an empty result shows that the new store starts
    // from nothing.
    EXPECT_EQ(store->GetString("key1"), "");
    store->SetString("fresh", "1");
    EXPECT_EQ(store->GetString("fresh"), "1");

    auto errors = sink->Texts(platform::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << sink->Joined();
    const std::string head = "Preference store " + path + " was damaged and has been moved to ";
    const std::string tail = "; starting with empty preferences.";
    ASSERT_EQ(errors[0].rfind(head, 0), 0u) << errors[0];
    // Ensures that a name stands between head and tail, and keeps the unsigned subtraction below
    // from wrapping around.
    ASSERT_GT(errors[0].size(), head.size() + tail.size());
    EXPECT_EQ(errors[0].substr(errors[0].size() - tail.size()), tail);
    std::string moved = errors[0].substr(head.size(), errors[0].size() - head.size() - tail.size());
    EXPECT_EQ(moved.rfind(path + ".damaged-", 0), 0u) << moved;
    // The moved file must equal the damaged one byte for byte, so nothing in it is lost.
    EXPECT_EQ(platform::fs::ReadFile(moved), bytes);
  }
}

TEST_F(PrefStoreTest, UnusablePathGivesNullWithAnError) {
  // Unlike damaged content, a folder at this path is not replaced: Open gives up with null and
  // logs an error.
  ASSERT_TRUE(platform::fs::CreateDirectories(path));  // a folder where the file should be
  EXPECT_EQ(Open(), nullptr);
  EXPECT_FALSE(sink->Texts(platform::LogLevel::Error).empty());
}

}  // namespace
