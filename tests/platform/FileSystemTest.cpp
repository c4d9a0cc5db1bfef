/*
 * Checks the file helpers against real files in temporary folders, and the path check on text
 * alone. The tests cover both the successful result and the way a failure is told: an empty
 * result, false, an error text or an error code. Each test makes its own folder, so they share no
 * state and can run in any order.
 */
#include <platform/fs/FileSystem.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace fs = platform::fs;

namespace {

TEST(FileSystem, IsInsideResolvesDotsLexically) {
  struct Case {
    std::string root, path;
    bool inside;
  };
  // No path here has to exist. Whole path parts are compared, so /data/pkg2 is outside /data/pkg
  // although the text begins alike. Dots are resolved first: /data/pkg/a/../../x becomes /data/x,
  // which is outside. A relative path and an absolute one do not match, and an empty root does not
  // contain /a.
  const std::vector<Case> cases = {
      {"/data/pkg", "/data/pkg", true},
      {"/data/pkg", "/data/pkg/", true},
      {"/data/pkg/", "/data/pkg/a/b.png", true},
      {"/data/pkg", "/data/pkg/a/../b.png", true},
      {"/data/pkg", "/data/pkg/./a", true},
      {"/data/pkg", "/data/pkg/../pkg2/a", false},
      {"/data/pkg", "/data/pkg2", false},
      {"/data/pkg", "/data", false},
      {"/data/pkg", "/data/pkg/a/../../x", false},
      {"/data/pkg", "/etc/passwd", false},
      {"/data/pkg", "pkg/a", false},
      {"pkg", "/data/pkg/a", false},
      {"pkg", "pkg/a", true},
      {"pkg", "pkg/../../a", false},
      {".", "a/b", true},
      {".", "../a", false},
      {"/", "/anything", true},
      {"", "/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::IsInside(c.root, c.path), c.inside) << c.root << " vs " << c.path;
}

TEST(FileSystem, ReadStreamReadsFilesAndPipesAndSaysWhyNot) {
  testsupport::TempDir dir;
  ASSERT_TRUE(fs::WriteFile(dir.File("a.json"), "{}"));
  EXPECT_EQ(fs::ReadStream(dir.File("a.json")), "{}");

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Five bytes fit in the pipe's buffer, so this write returns although nobody is reading yet.
  ASSERT_EQ(::write(ends[1], "piped", 5), 5);
  ::close(ends[1]);
  // The write end is closed by now, which lets the reader meet the end of the data; while it
  // stayed open the read would wait for more. The path under /proc makes this test depend on
  // Linux.
  EXPECT_EQ(fs::ReadStream("/proc/self/fd/" + std::to_string(ends[0])), "piped");
  ::close(ends[0]);

  fs::ReadError error;
  // The flag `opened` tells a path that could not be opened from one that opened and then failed
  // to read.
  EXPECT_FALSE(fs::ReadStream(dir.File("absent"), &error));
  EXPECT_EQ(error.code, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(error.opened);
  EXPECT_FALSE(fs::ReadStream(dir.Path(), &error));  // a folder opens, but does not read
  EXPECT_EQ(error.code, std::errc::is_a_directory);
  EXPECT_TRUE(error.opened);
}

TEST(FileSystem, WriteReadReplaceAndDelete) {
  testsupport::TempDir dir;
  const std::string file = dir.File("a/b/c.bin");
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  const std::string bytes("x\0y\xff", 4);

  EXPECT_FALSE(fs::ReadFile(file).has_value());
  std::string error;
  // Neither a nor a/b exists yet, so the write has to make the folders on the way.
  ASSERT_TRUE(fs::WriteFile(file, bytes, &error)) << error;
  EXPECT_TRUE(fs::FileExists(file));
  EXPECT_FALSE(fs::DirectoryExists(file));
  EXPECT_TRUE(fs::DirectoryExists(dir.File("a/b")));
  EXPECT_EQ(fs::ReadFile(file), bytes);

  ASSERT_TRUE(fs::WriteFile(file, "new"));
  EXPECT_EQ(fs::ReadFile(file), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("a/b")), {}), 1);  // no temp file left

  EXPECT_FALSE(fs::ReadFile(dir.File("a")).has_value());  // a folder is not a file
  EXPECT_FALSE(fs::WriteFile(dir.File("a/b"), "x", &error));
  EXPECT_FALSE(error.empty());

  EXPECT_TRUE(fs::DeleteRecursive(dir.File("a")));
  EXPECT_FALSE(fs::DirectoryExists(dir.File("a")));
  EXPECT_TRUE(fs::DeleteRecursive(dir.File("a")));  // already gone
}

TEST(FileSystem, CreateDirectoriesReportsAFileInTheWay) {
  testsupport::TempDir dir;
  ASSERT_TRUE(fs::CreateDirectories(dir.File("x/y")));
  // Folders that are already there count as success.
  EXPECT_TRUE(fs::CreateDirectories(dir.File("x/y")));
  ASSERT_TRUE(fs::WriteFile(dir.File("f"), "1"));
  std::string error;
  // f is a regular file, so no folder can be made below it.
  EXPECT_FALSE(fs::CreateDirectories(dir.File("f/g"), &error));
  EXPECT_FALSE(error.empty());
}

TEST(FileSystem, MakeTempDirGivesDistinctEmptyFolders) {
  std::string a = fs::MakeTempDir("vstudio-fs-");
  std::string b = fs::MakeTempDir("vstudio-fs-");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(fs::DirectoryExists(a));
  EXPECT_TRUE(std::filesystem::is_empty(a));
  // Searching backwards from position 0 can match just at the start, so this asks whether the name
  // begins with the prefix.
  EXPECT_NE(std::filesystem::path(a).filename().string().rfind("vstudio-fs-", 0), std::string::npos);
  // No TempDir owns these folders, so the test removes them itself.
  fs::DeleteRecursive(a);
  fs::DeleteRecursive(b);
}

}  // namespace
