/*
 * Checks two kinds of start-up code: the parsers ParseAppjson and ParseServer, which turn JSON
 * text into records, and the functions that build folder paths, download addresses and file names.
 * A parser reports failure through a result that tests false, with the reason left in the caller's
 * error string. The failure tests also look for a marker word in that reason, so input text must
 * not leak into messages. The tests share no state, and each parse gets its own error string.
 */
#include <runtime/bootstrap/FileNames.h>
#include <runtime/bootstrap/LaunchRecords.h>
#include <runtime/bootstrap/PackageFolders.h>
#include <runtime/bootstrap/RoomRecords.h>

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace runtime;

TEST(LaunchRecords, KeysAreReadByExactNameAndOnlyStringsCount) {
  std::string error;
  // The null and the number 12 are not converted to text: both end up as nullopt, the same as a
  // key that is absent.
  auto a = ParseAppjson(R"({"token": "t", "tokenLabel": null, "roomId": 12, "Path": "/x", "userName": "",
                             "hasGreat": "1", "shareOnPYQ": "0"})",
                        &error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->token, "t");
  EXPECT_EQ(a->tokenLabel, std::nullopt);
  EXPECT_EQ(a->roomId, std::nullopt);
  EXPECT_EQ(a->path, std::nullopt);  // keys are case-sensitive
  // An empty string still counts as a value, so it must not collapse into nullopt.
  EXPECT_EQ(a->userName, "");
  EXPECT_EQ(a->hasGreat, "1");
  EXPECT_EQ(a->shareOnPYQ, "0");
  EXPECT_EQ(a->userId, std::nullopt);
}

TEST(LaunchRecords, TextsThatAreNoObjectFailWithoutQuotingTheText) {
  // In turn: an object cut off inside a string, an array, a bare word and an empty text. The first
  // three carry the marker, so a message that echoes its input is caught below.
  for (const char* text : {R"({"token": "SECRET-abc)", "[\"SECRET-abc\"]", "SECRET-abc", ""}) {
    std::string error;
    EXPECT_FALSE(ParseAppjson(text, &error)) << text;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
  }
}

TEST(RoomRecords, TheRoomEntryAndItsPackageRecordsMirrorTheAnswer) {
  std::string error;
  auto s = ParseServer(R"({"status": 200, "message": "ok", "count": "1", "data": {"studioEntranceVOS": {
      "id": "9", "userName": "主播", "appUserId": 4, "stationLogo": "null", "name": "间",
      "backgroundVO": {"id": "1", "type": "2D背景", "updateDate": "2024-01-02 03:04:05", "resPackage": "p", "packageId": ""},
      "hostVO": {"id": "2", "resPackage": null},
      "titleBackgroundVO": "not an object",
      "hostSoundVO": {"type": "3"}}}})",
                       &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->status, 200);
  const SeverA& a = s->data.studioEntranceVOS;
  EXPECT_EQ(a.id, "9");
  EXPECT_EQ(a.appUserId, 4);
  // The JSON holds the four-letter string "null" here, not a null, so it has to come through as
  // text.
  EXPECT_EQ(a.stationLogo, "null");
  ASSERT_TRUE(a.backgroundVO);
  EXPECT_EQ(a.backgroundVO->type, "2D背景");
  EXPECT_EQ(a.backgroundVO->packageId, "");
  ASSERT_TRUE(a.hostVO);
  // A null member empties only that field; the hostVO record around it is still present.
  EXPECT_EQ(a.hostVO->resPackage, std::nullopt);
  EXPECT_FALSE(a.actionEffectVO);
  // A string where an object is expected reads like the absent actionEffectVO and does not fail
  // the whole parse.
  EXPECT_FALSE(a.titleBackgroundVO);
  EXPECT_EQ(a.hostSoundVO->type, "3");
}

TEST(RoomRecords, AnswersWithoutARoomEntryAreRefusedWithAReason) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {R"({"data": {"studioEntranceVOS": {"token": "SECRET-x")", "does not parse"},
      {R"([1, 2])", "not a JSON object"},
      {R"({"status": 404, "data": null})", "no \"data\" object"},
      {R"({"data": {"studioEntranceVOS": []}})", "no \"data.studioEntranceVOS\" object"},
      {R"({"data": {}})", "no \"data.studioEntranceVOS\" object"},
  };
  // Each reason is matched as a substring, so the wording around it may change. A null "data" is
  // reported at that level, while an entry that is an empty array gets the same reason as a
  // missing one.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseServer(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
  }
}

TEST(PackageFolders, VersionFoldersFollowTheKindFolderWithHyphensForColons) {
  const std::string kind = KindFolder("/sd/app", "S7", kSceneKindFolder);
  EXPECT_EQ(kind, "/sd/app/StreamingAssets/S7/Scene/");
  // The "12" and the date are joined without a separator, and only the colons change: 10:30:00
  // becomes 10-30-00 while the space stays.
  EXPECT_EQ(VersionFolder(kind, "12", "2024-05-20 10:30:00"), "/sd/app/StreamingAssets/S7/Scene/122024-05-20 10-30-00");
  EXPECT_EQ(KindFolder("/p", "S", kHostKindFolder), "/p/StreamingAssets/S/Host/");
  EXPECT_EQ(KindFolder("/p", "S", kActionKindFolder), "/p/StreamingAssets/S/Action/");
  EXPECT_EQ(DownloadSource("http://h/base", "pk/"), "http://h/base/unreal/pk/AssetBundles/Android/AssetBundles.zip");
  // The package part brings its own trailing slash, so an empty one leaves no doubled slash
  // behind.
  EXPECT_EQ(DownloadSource("http://h/base", ""), "http://h/base/unreal/AssetBundles/Android/AssetBundles.zip");
}

TEST(FileNames, ANameIsTheLocalTimeTwoDigitsAndTheTrimmedLowerCaseExtension) {
  const struct {
    const char* url;
    const char* extension;
  } cases[] = {
      {"http://h/file/20190611/abc.zip", ".zip"},
      {"http://h/file/a.tar.GZ  ", ".gz"},
      {"http://h/file/a.ZIP\t", ".zip"},
      {"http://h.example/file/noextension", ""},  // the last dot is the host's
      {"nodot", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlExtension(c.url), c.extension) << c.url;
    const std::string name = MakeFileName(c.url, std::chrono::system_clock::now(), 42);
    // The whole name must match: 17 digits, the 42 passed in, then the extension. The inner
    // replace turns ".zip" into "\.zip" so that its dot matches only a dot; with no extension the
    // name is just 19 digits.
    EXPECT_TRUE(std::regex_match(
        name, std::regex(R"(\d{17}42)" + std::regex_replace(std::string(c.extension), std::regex(R"(\.)"), R"(\.)"))))
        << name;
  }
}

}  // namespace
