/*
 * Archives are built in memory or on disk with ZipWriter, BuildRawZip or ZipDirectory, then opened
 * with ZipReader and compared entry by entry with what went in. ZipWriter refuses duplicate names,
 * so BuildRawZip supplies the archives that need them, as well as those that are cut or damaged
 * byte by byte. Entries are addressed by index, in the order they were added. Opening checks only
 * the archive's structure; a wrong password or damaged data shows up when the entry is read, which
 * is why most tests go through ReadEntry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <platform/zip/RawZip.h>
#include <platform/zip/ZipReader.h>
#include <platform/zip/ZipWriter.h>
#include <tests/support/TempDir.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

using platform::ZipReader;
using platform::ZipWriter;

// Noise that hardly compresses. The standard fixes the output of mt19937, so a seed gives the same
// bytes on every run and platform.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// The whole entry read the way the unpacker does, through a small buffer;
// nullopt if opening or any read fails.
std::optional<std::string> ReadEntry(ZipReader& reader, std::size_t i, std::string* error = nullptr) {
  // A failed open leaves its reason in `error`, as passed down to OpenEntry; a failed read has its
  // reason fetched from the stream below.
  auto stream = reader.OpenEntry(i, error);
  if (!stream) return std::nullopt;
  std::string data;
  char buf[2048];
  for (;;) {
    // Negative is a failure, 0 the end, anything else the number of bytes placed in `buf`,
    // possibly fewer than asked for. The 10000-byte bundle therefore takes at least five rounds.
    std::int64_t got = stream->Read(buf, sizeof buf);
    if (got < 0) {
      if (error) *error = stream->Error();
      // What was read before the failure is dropped, so a damaged entry never passes for a shorter
      // one.
      return std::nullopt;
    }
    if (got == 0) return data;
    EXPECT_LE(got, static_cast<std::int64_t>(sizeof buf));
    data.append(buf, static_cast<std::size_t>(got));
  }
}

std::vector<std::string> Names(const ZipReader& reader) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < reader.Count(); ++i) names.push_back(reader.Entry(i).name);
  return names;
}

// Gives the member function the plain signature of WriteFn, so it can be a test parameter next to
// WriteViaFile.
std::optional<std::string> WriteViaMemory(const ZipWriter& writer, std::string* error) {
  return writer.WriteToMemory(error);
}

std::optional<std::string> WriteViaFile(const ZipWriter& writer, std::string* error) {
  testsupport::TempDir folder;
  const std::string path = folder.File("out.zip");
  if (!writer.WriteToFile(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // The archive is copied out in full before `folder` goes out of scope; nothing returned refers
  // to the file.
  bytes << in.rdbuf();
  return bytes.str();
}

using WriteFn = std::optional<std::string> (*)(const ZipWriter&, std::string*);

// The parameter is the way the archive is written, so both sinks must yield bytes that read back
// the same.
class ZipRoundTrip : public testing::TestWithParam<WriteFn> {};

TEST_P(ZipRoundTrip, KeepsOrderNamesSizesAndData) {
  const std::string bundle = RandomBytes(10000, 1);
  const std::string text(5000, 'a');  // compresses, unlike the bundle
  ZipWriter writer;
  // Given without a slash, while the second directory below has one. Both must come back with
  // exactly one, since the trailing slash is what marks a directory in a zip.
  writer.AddDirectory("AssetBundles");
  writer.AddFile("AssetBundles/studio.unity3d", bundle);
  writer.AddDirectory("资源/");
  writer.AddFile("资源/说明.txt", text);
  writer.AddFile("empty.bin", "");

  std::string error;
  auto bytes = GetParam()(writer, &error);
  ASSERT_TRUE(bytes) << error;
  auto reader = ZipReader::OpenMemory(*bytes, "", &error);
  ASSERT_TRUE(reader) << error;

  ASSERT_EQ(reader->Count(), 5u);
  EXPECT_THAT(Names(*reader), testing::ElementsAre("AssetBundles/", "AssetBundles/studio.unity3d", "资源/",
                                                   "资源/说明.txt", "empty.bin"));
  EXPECT_TRUE(reader->Entry(0).isDirectory);
  EXPECT_FALSE(reader->Entry(1).isDirectory);
  // `size` is the size after unpacking: the 5000 equal letters report 5000, however few bytes they
  // take in the archive.
  EXPECT_EQ(reader->Entry(1).size, bundle.size());
  EXPECT_EQ(reader->Entry(3).size, text.size());
  EXPECT_EQ(ReadEntry(*reader, 0), "");
  EXPECT_EQ(ReadEntry(*reader, 1), bundle);
  EXPECT_EQ(ReadEntry(*reader, 3), text);
  EXPECT_EQ(ReadEntry(*reader, 4), "");
}

INSTANTIATE_TEST_SUITE_P(Sinks, ZipRoundTrip, testing::Values(&WriteViaMemory, &WriteViaFile),
                         [](const testing::TestParamInfo<WriteFn>& info) {
                           // Names each instance by comparing function pointers. A third sink
                           // would also be called "File", and gtest rejects duplicate names, so it
                           // needs a case here.
                           return info.param == &WriteViaMemory ? "Memory" : "File";
                         });

// With one entry the only valid index is 0. Entry(7) must give a blank record instead of failing,
// and OpenEntry(7) a null stream with the index named in the error.
TEST(ZipReader, OutOfRangeIndexGivesEmptyRecordAndNoStream) {
  ZipWriter writer;
  writer.AddFile("only", "x");
  auto bytes = writer.WriteToMemory(nullptr);
  ASSERT_TRUE(bytes);
  auto reader = ZipReader::OpenMemory(*bytes, "", nullptr);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Entry(7).name, "");
  EXPECT_FALSE(reader->Entry(7).isDirectory);
  std::string error;
  EXPECT_EQ(reader->OpenEntry(7, &error), nullptr);
  EXPECT_THAT(error, testing::HasSubstr("entry 7"));
}

// Zero bytes count as an archive with nothing in it, unlike the non-empty garbage further down,
// which is refused.
TEST(ZipReader, EmptyBufferIsAnArchiveWithoutEntries) {
  auto reader = ZipReader::OpenMemory("", "", nullptr);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Count(), 0u);
}

// The parameter is the encryption method; both must behave alike towards a missing and a wrong
// password.
class ZipPassword : public testing::TestWithParam<platform::ZipEncryption> {};

TEST_P(ZipPassword, ReadsOnlyWithTheRightPassword) {
  // Random bytes followed by a long run of one letter, so the entry has a part that does not
  // compress and one that does.
  const std::string secret = RandomBytes(6000, 2) + std::string(3000, 'z');
  ZipWriter writer;
  writer.SetPassword("s3cret", GetParam());
  writer.AddDirectory("AssetBundles/");
  writer.AddFile("AssetBundles/host.unity3d", secret);
  std::string error;
  auto bytes = writer.WriteToMemory(&error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(bytes->find("zzzzzzzz"), std::string::npos);

  auto right = ZipReader::OpenMemory(*bytes, "s3cret", &error);
  ASSERT_TRUE(right) << error;
  EXPECT_EQ(ReadEntry(*right, 0), "");  // directories are never encrypted
  EXPECT_EQ(ReadEntry(*right, 1, &error), secret) << error;

  // Opening succeeds without the password, because names and sizes can be listed without it. Only
  // reading the encrypted entry fails.
  auto none = ZipReader::OpenMemory(*bytes, "", &error);
  ASSERT_TRUE(none) << error;
  // Cleared so that the check after the read sees a message from that read and not an older one.
  error.clear();
  EXPECT_EQ(ReadEntry(*none, 1, &error), std::nullopt);
  EXPECT_FALSE(error.empty());

  auto wrong = ZipReader::OpenMemory(*bytes, "guess", &error);
  ASSERT_TRUE(wrong) << error;
  error.clear();
  EXPECT_EQ(ReadEntry(*wrong, 1, &error), std::nullopt);
  EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Methods, ZipPassword,
                         testing::Values(platform::ZipEncryption::Aes256, platform::ZipEncryption::TraditionalPkware),
                         [](const testing::TestParamInfo<platform::ZipEncryption>& info) {
                           return info.param == platform::ZipEncryption::Aes256 ? "Aes256" : "TraditionalPkware";
                         });

TEST(ZipReader, RejectsBytesThatAreNoArchive) {
  // The end record without a comment is 22 bytes, so cutting 22 off the tail removes exactly that.
  // For a stored entry the first 40 bytes are the 30-byte local header, 5 of name and 5 of data;
  // joining them to the last 22 leaves an end record that points to a central directory no longer
  // there.
  const std::string good = platform::BuildRawZip({{"a.txt", "hello"}});
  const std::pair<const char*, std::string> cases[] = {
      {"garbage", "this is certainly not a zip archive, just text"},
      {"htmlErrorPage", "<html><body>404 Not Found</body></html>"},
      {"noEndRecord", good.substr(0, good.size() - 22)},
      {"truncatedCentralDirectory", good.substr(0, 40) + good.substr(good.size() - 22)},
  };
  for (const auto& [label, bytes] : cases) {
    std::string error;
    EXPECT_EQ(ZipReader::OpenMemory(bytes, "", &error), nullptr) << label;
    EXPECT_THAT(error, testing::HasSubstr("not a readable zip archive")) << label;
  }
  // The error pointer is optional on the failing path too.
  EXPECT_EQ(ZipReader::OpenMemory("garbage", "", nullptr), nullptr);
}

TEST(ZipReader, ReportsDamagedEntryDataWhileReading) {
  std::string bytes = platform::BuildRawZip({{"a.txt", "hello world"}});
  // That is offset 38, the fourth byte of the data. One bit flips and no length changes, so the
  // archive still opens and only the checksum taken while reading can tell.
  bytes[30 + 5 + 3] ^= 0x20;  // a byte of the data, after the local header and name
  std::string error;
  auto reader = ZipReader::OpenMemory(bytes, "", &error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(ReadEntry(*reader, 0, &error), std::nullopt);
  EXPECT_THAT(error, testing::HasSubstr("CRC"));
}

// Names that other tools might clean up or merge must survive unchanged: empty, with backslashes,
// climbing upwards, absolute, repeated. The two "dup" entries can be told apart only by index, and
// each must return its own data.
TEST(BuildRawZip, KeepsExactNamesAndDuplicates) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"", "nameless"}, {"dir\\sub\\f.txt", "back"}, {"../x", "up"}, {"/abs", "root"},
      {"dup", "first"}, {"dup", "second"},           {"dir/", ""},   {"dir/中文.txt", "中文"},
  };
  const std::string bytes = platform::BuildRawZip(entries);
  std::string error;
  auto reader = ZipReader::OpenMemory(bytes, "", &error);
  ASSERT_TRUE(reader) << error;
  ASSERT_EQ(reader->Count(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reader->Entry(i).name, entries[i].first);
    EXPECT_EQ(reader->Entry(i).size, entries[i].second.size());
    EXPECT_EQ(ReadEntry(*reader, i, &error), entries[i].second) << error;
  }
  // Entry 6 is "dir/", added like any file; the trailing slash alone makes it a directory.
  EXPECT_TRUE(reader->Entry(6).isDirectory);
}

TEST(ZipWriter, StoresOddNamesAsGivenButRefusesDuplicates) {
  ZipWriter writer;
  // Each name doubles as its entry's data, so reading entry 2 back as "../x" shows that names and
  // contents stayed paired.
  for (const char* name : {"", "a\\b.txt", "../x", "/abs"}) writer.AddFile(name, name);
  std::string error;
  auto bytes = writer.WriteToMemory(&error);
  ASSERT_TRUE(bytes) << error;
  auto reader = ZipReader::OpenMemory(*bytes, "", &error);
  ASSERT_TRUE(reader) << error;
  EXPECT_THAT(Names(*reader), testing::ElementsAre("", "a\\b.txt", "../x", "/abs"));
  EXPECT_EQ(ReadEntry(*reader, 2), "../x");

  // The writer can be used again after writing. A duplicate is reported by the next write, which
  // yields no archive and names the entry in its error.
  writer.AddFile("../x", "again");
  error.clear();
  EXPECT_EQ(writer.WriteToMemory(&error), std::nullopt);
  EXPECT_THAT(error, testing::HasSubstr("../x"));
}

TEST(ZipWriter, ReportsAnUnwritablePath) {
  ZipWriter writer;
  writer.AddFile("a", "b");
  std::string error;
  // The parent folders do not exist, so the failure comes from the path and not from the archive,
  // which is valid.
  EXPECT_FALSE(writer.WriteToFile("/nonexistent-folder/for/sure/out.zip", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace

#include <platform/fs/FileSystem.h>
#include <platform/zip/ZipDirectory.h>

// Names are relative to the packed folder, so "src" itself does not appear. A folder's own entry
// precedes its contents, and an empty folder is kept because it has an entry of its own.
TEST(ZipDirectory, PacksFoldersWithDirectoryEntriesFirst) {
  testsupport::TempDir dir;
  ASSERT_TRUE(platform::fs::WriteFile(dir.Path() + "/src/AssetBundles/host.unity3d", "{}"));
  ASSERT_TRUE(platform::fs::CreateDirectories(dir.Path() + "/src/Empty"));
  std::string error;
  auto bytes = platform::ZipDirectory(dir.Path() + "/src", &error);
  ASSERT_TRUE(bytes) << error;
  auto reader = platform::ZipReader::OpenMemory(*bytes, "", &error);
  ASSERT_TRUE(reader) << error;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < reader->Count(); ++i) names.push_back(reader->Entry(i).name);
  EXPECT_EQ(names, (std::vector<std::string>{"AssetBundles/", "AssetBundles/host.unity3d", "Empty/"}));
  // A missing folder is an error, not an empty archive.
  EXPECT_FALSE(platform::ZipDirectory(dir.Path() + "/missing", &error));
  EXPECT_NE(error.find("does not exist"), std::string::npos);
}
