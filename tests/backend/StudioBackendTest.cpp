/*
 * Tests a simulated studio backend that answers room descriptors, zipped packages and generated
 * pictures and videos. The fixture builds a small package folder in a temporary directory,
 * registers one room and one package, and installs the backend on the base fixture's sim; GetRoom
 * and GetPath then query it over HTTP. Later tests load room definitions from JSON, where a bad
 * definition must fail the load with a reason in the error string. The DemoRooms tests work on a
 * StudioBackend directly, without HTTP, and two of them check the shipped demo rooms and their
 * packages.
 */
#include <backend/StudioBackend.h>

#include <platform/fs/FileSystem.h>
#include <platform/http/HttpClient.h>
#include <platform/image/Image.h>
#include <platform/json/Json.h>
#include <platform/video/PatternVideo.h>
#include <platform/video/VideoDecoder.h>
#include <platform/zip/ZipReader.h>
#include <tests/support/BackendFixture.h>
#include <tests/support/PollUntilDone.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

namespace {

using backend::StudioBackend;
using testsupport::Fetch;

class StudioBackendTest : public testsupport::BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("src/AssetBundles/studio.unity3d"), "studio bundle"));
    // An empty folder can only appear in the archive as a directory entry of its own, which the
    // package tests look for.
    ASSERT_TRUE(platform::fs::CreateDirectories(dir.File("src/AssetBundles/empty")));
    // The values are the room id, the name of the header that carries the token, the token itself
    // and the descriptor.
    studio.SetRoom({"7", "X-Token", "right", {{"id", "S7"}, {"name", "间"}}});
    studio.SetPackageSource("pk/", dir.File("src"));
    studio.Install(sim);
  }

  // Posts the room request as a form. The token is not added here: callers pass the headers
  // themselves, so that a test can leave it out, misspell it or send it under another name.
  platform::HttpResponse GetRoom(const std::string& id, std::vector<std::pair<std::string, std::string>> headers) {
    platform::HttpRequest r;
    r.method = "POST";
    r.url = Url(backend::kGetRoomPath);
    r.contentType = "application/x-www-form-urlencoded";
    r.body = platform::FormEncode({{"id", id}, {"kind", "2"}});
    r.headers = std::move(headers);
    return Fetch(client, r);
  }
  platform::HttpResponse GetPath(const std::string& path) {
    platform::HttpRequest r;
    r.url = Url(path);
    return Fetch(client, r);
  }

  testsupport::TempDir dir;
  StudioBackend studio;
  platform::HttpClient client;
};

// A token problem shows both in the HTTP status and in the body, while an unknown room is an HTTP
// 200 whose body says 404. The cases therefore carry the two numbers separately.
TEST_F(StudioBackendTest, TheRoomDescriptorNeedsTheRoomsTokenHeader) {
  const struct {
    const char* name;
    std::string id;
    std::vector<std::pair<std::string, std::string>> headers;
    long http;
    int status;  // in the body
  } cases[] = {
      {"right token", "7", {{"X-Token", "right"}}, 200, 200},
      {"header name in another case", "7", {{"x-token", "right"}}, 200, 200},
      {"no header", "7", {}, 401, 401},
      {"wrong token", "7", {{"X-Token", "wrong"}}, 401, 401},
      {"token under another header", "7", {{"Authorization", "right"}}, 401, 401},
      {"unknown room", "8", {{"X-Token", "right"}}, 200, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = GetRoom(c.id, c.headers);
    EXPECT_EQ(r.status, c.http);
    auto body = platform::json::Parse(r.body);
    // Stops here if the body is not JSON, because the lines below dereference the parsed value.
    ASSERT_TRUE(body) << r.body;
    EXPECT_EQ((*body)["status"], c.status);
    if (c.status == 200) {
      EXPECT_EQ((*body)["data"]["studioEntranceVOS"]["id"], "S7");
      // The count is a JSON string, not a number.
      EXPECT_EQ((*body)["count"], "1");
    } else if (c.status == 404) {
      EXPECT_TRUE((*body)["data"].is_null());
    }
  }
  auto seen = sim.Requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].FormValue("kind"), "2");
}

TEST_F(StudioBackendTest, ADescriptorSetByATestIsAnsweredFromTheNextRequestOn) {
  // auto makes d a copy, so editing it changes nothing in the backend until SetDescriptor hands it
  // back.
  auto d = studio.GetRoom("7")->descriptor;
  d["name"] = "新名字";
  studio.SetDescriptor("7", d);
  studio.SetDescriptor("no-such-room", d);  // ignored
  auto body = platform::json::Parse(GetRoom("7", {{"X-Token", "right"}}).body);
  EXPECT_EQ((*body)["data"]["studioEntranceVOS"]["name"], "新名字");
  // Setting a descriptor for an unknown id must not create a room.
  EXPECT_FALSE(studio.GetRoom("no-such-room"));
}

TEST_F(StudioBackendTest, PackagesAreZippedWithDirectoryEntriesOnceAndServedUnderTheResourcePath) {
  const std::string path = StudioBackend::PackagePath("pk/");
  EXPECT_EQ(path, "/H5/static/VRWeb/StreamingAssets/unreal/pk/AssetBundles/Android/AssetBundles.zip");
  auto first = GetPath(path);
  ASSERT_EQ(first.status, 200) << first.body;
  auto reader = platform::ZipReader::OpenMemory(first.body, "", nullptr);
  ASSERT_NE(reader, nullptr);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < reader->Count(); ++i) names.push_back(reader->Entry(i).name);
  // The order matters too: a folder's entry, ending in a slash, comes before its contents, and the
  // empty folder has an entry although it holds no file.
  EXPECT_EQ(names, (std::vector<std::string>{"AssetBundles/", "AssetBundles/empty/", "AssetBundles/studio.unity3d"}));

  // Kept: a change to the folder shows only once the source is set again.
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("src/AssetBundles/new.txt"), "later"));
  // The folder now holds one more file, yet the same bytes come back, and the build count stays at
  // 1 after two requests.
  EXPECT_EQ(GetPath(path).body, first.body);
  EXPECT_EQ(studio.ArchivesBuilt(), 1);
  // Setting the same source again discards the kept archive, so the next answer includes new.txt
  // and the count rises to 2.
  studio.SetPackageSource("pk/", dir.File("src"));
  EXPECT_NE(GetPath(path).body, first.body);
  EXPECT_EQ(studio.ArchivesBuilt(), 2);

  // An archive given as bytes replaces the folder source and is served unchanged, without being
  // checked as a zip.
  studio.SetPackageArchive("pk/", "raw bytes");
  EXPECT_EQ(GetPath(path).body, "raw bytes");

  EXPECT_EQ(GetPath(StudioBackend::PackagePath("other/")).status, 404);
  // A path under the resource root that does not have the package form is not found, even though
  // it names a known package.
  EXPECT_EQ(GetPath(std::string(backend::kResourcePath) + "/unreal/pk/elsewhere.zip").status, 404);
  studio.RemovePackage("pk/");
  EXPECT_EQ(GetPath(path).status, 404);
}

// The folder ../src is resolved against conf, where the rooms file lies, and so leads to the src
// folder made in SetUp. Resolved against the working directory it would miss it.
TEST_F(StudioBackendTest, RoomsFilesNameFoldersRelativeToThemselves) {
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("conf/rooms.json"), R"({"rooms": [
      {"id": "9", "tokenHeader": "T", "token": "t9", "packages": {"rel/": "../src"},
       "descriptor": {"id": "S9"}}]})"));
  StudioBackend fromFile;
  std::string error;
  ASSERT_TRUE(fromFile.LoadRoomsFile(dir.File("conf/rooms.json"), &error)) << error;
  // The fixture's backend is already installed on the same sim but has no rel/ package, so the
  // answer below must come from fromFile.
  fromFile.Install(sim);
  auto r = GetPath(StudioBackend::PackagePath("rel/"));
  ASSERT_EQ(r.status, 200) << r.body;
  auto reader = platform::ZipReader::OpenMemory(r.body, "", nullptr);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Entry(reader->Count() - 1).name, "AssetBundles/studio.unity3d");
  EXPECT_EQ(fromFile.GetRoom("9")->tokenHeader, "T");
}

// A load that fails must leave no room behind. The last case shows why this is checked: room 1 is
// valid and comes first, but the faulty room 2 after it must keep room 1 out as well.
TEST_F(StudioBackendTest, MalformedRoomsFilesAreRefusedWhole) {
  const struct {
    const char* name;
    const char* text;  // nullptr: no file at all
    const char* reason;
  } cases[] = {
      {"missing file", nullptr, "cannot be read"},
      {"not JSON", "{rooms", "is not JSON"},
      {"no rooms", R"({"room": []})", "\"rooms\" list"},
      {"room without id", R"({"rooms": [{"tokenHeader": "T", "token": "t", "descriptor": {}}]})", "without an \"id\""},
      {"no token", R"({"rooms": [{"id": "1", "tokenHeader": "T", "descriptor": {}}]})",
       "\"tokenHeader\" and \"token\""},
      {"no descriptor", R"({"rooms": [{"id": "1", "tokenHeader": "T", "token": "t"}]})", "\"descriptor\" object"},
      {"folder not a string", R"({"rooms": [{"id": "1", "tokenHeader": "T", "token": "t", "descriptor": {},
          "packages": {"p/": 3}}]})",
       "must be a string"},
      {"a good room before a bad one", R"({"rooms": [{"id": "1", "tokenHeader": "T", "token": "t", "descriptor": {}},
          {"id": "2"}]})",
       "\"tokenHeader\" and \"token\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own file name, so the missing-file case cannot pick up a file written by
    // another one.
    const std::string file = dir.File(std::string("bad/") + c.name + ".json");
    if (c.text) {
      ASSERT_TRUE(platform::fs::WriteFile(file, c.text));
    }
    StudioBackend b;
    std::string error;
    EXPECT_FALSE(b.LoadRoomsFile(file, &error));
    // Only a fragment of the message is compared, which leaves its wording free around the reason.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(b.GetRoom("1"));
  }
}

TEST_F(StudioBackendTest, PicturesVideosAndPackageVideosAreMadeWhenTheRoomsAreRead) {
  // A package may be an object instead of a plain folder string; its videos are then generated and
  // added to the archive beside the folder's files. Top-level pictures and videos are served at
  // the paths that are their keys.
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("made/rooms.json"), R"({"rooms": [{"id": "9", "tokenHeader": "T",
      "token": "t", "descriptor": {}, "packages": {"v/": {"folder": "../src", "videos": {"studio.mp4": {"pictures": 4}}}}}],
      "pictures": {"/files/red.png": {"width": 32, "height": 16, "rgb": [255, 0, 0]}},
      "videos": {"/files/clip.mp4": {"pictures": 6, "fps": 10}}})"));
  std::string error;
  ASSERT_TRUE(studio.LoadRoomsFile(dir.File("made/rooms.json"), &error)) << error;

  auto picture = GetPath("/files/red.png");
  ASSERT_EQ(picture.status, 200);
  auto image = platform::DecodeImage(picture.body, &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->width, 32);
  // The first byte is the red channel of the first pixel, 255 as the description asks.
  EXPECT_EQ(image->rgba[0], 255);

  auto decoder = platform::VideoDecoder::Open(Url("/files/clip.mp4"), {}, &error);
  ASSERT_TRUE(decoder) << error;
  int pictures = 0;
  while (decoder->Next(&error)) ++pictures;
  // Next is called until it yields nothing, so this compares the decoded pictures with the 6 asked
  // for.
  EXPECT_EQ(pictures, 6);

  auto archive = GetPath(StudioBackend::PackagePath("v/"));
  ASSERT_EQ(archive.status, 200);
  auto reader = platform::ZipReader::OpenMemory(archive.body, "", nullptr);
  ASSERT_NE(reader, nullptr);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < reader->Count(); ++i) names.push_back(reader->Entry(i).name);
  EXPECT_EQ(names, (std::vector<std::string>{"AssetBundles/", "AssetBundles/empty/", "AssetBundles/studio.unity3d",
                                             "studio.mp4"}));

  // The simulator's faults work on them as on any answer.
  backend::Fault fault;
  fault.status = 503;
  // times keeps its default here, and the fault still has to hit both the decoder's opening and
  // the plain request after it.
  sim.SetFault("/files/clip.mp4", fault);
  EXPECT_FALSE(platform::VideoDecoder::Open(Url("/files/clip.mp4"), {}, &error));
  EXPECT_EQ(GetPath("/files/clip.mp4").status, 503);
}

// Covers wrong types, a colour with two components, a width of 63, a video path without its
// leading slash and a frame rate of 0 inside a package. Only the presence of an error text is
// checked, not its wording.
TEST(DemoRooms, MadeFilesWithBadDescriptionsAreRefused) {
  testsupport::TempDir dir;
  const char* cases[] = {
      R"({"rooms": [], "pictures": {"/p.png": {"rgb": [1, 2]}}})",
      R"({"rooms": [], "pictures": {"/p.png": {"width": "wide"}}})",
      R"({"rooms": [], "videos": {"/v.mp4": {"pictures": "many"}}})",
      R"({"rooms": [], "videos": {"/v.mp4": {"width": 63}}})",
      R"({"rooms": [], "videos": {"v.mp4": {}}})",
      R"({"rooms": [{"id": "1", "tokenHeader": "T", "token": "t", "descriptor": {},
          "packages": {"p/": {"folder": ".", "videos": {"a.mp4": {"fps": 0}}}}}]})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("rooms.json"), text));
    StudioBackend b;
    std::string error;
    EXPECT_FALSE(b.LoadRoomsFile(dir.File("rooms.json"), &error));
    EXPECT_NE(error, "");
  }
}

TEST(DemoRooms, TheDemoRoomPointsAtThePackageSourcesOfTheAssets) {
  StudioBackend b;
  // Must come before loading: a package that names art is refused while no art folder is set.
  b.SetArtFolder(VSTUDIO_TEST_ART);
  std::string error;
  ASSERT_TRUE(b.LoadRoomsFile(std::string(VSTUDIO_TEST_ASSETS) + "/backend/rooms.json", &error)) << error;
  auto room = b.GetRoom("1001");
  ASSERT_TRUE(room);
  EXPECT_FALSE(room->tokenHeader.empty());
  const auto& d = room->descriptor;
  EXPECT_EQ(d["backgroundVO"]["packageId"], "studio/");
  EXPECT_EQ(d["hostVO"]["packageId"], "host/");
  EXPECT_EQ(d["actionEffectVO"]["packageId"], "action/");
  EXPECT_EQ(d["backgroundVO"]["type"], "3D背景");
  auto flat = b.GetRoom("1003");
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->descriptor["backgroundVO"]["type"], "2D背景");
}

// The demo packages carry the generated models and icons: the studio its set
// (the second 3D room the other palette), the host the presenter.
TEST(DemoRooms, TheDemoPackagesCarryTheGeneratedModelsAndIcons) {
  StudioBackend b;
  b.SetArtFolder(VSTUDIO_TEST_ART);
  std::string error;
  ASSERT_TRUE(b.LoadRoomsFile(std::string(VSTUDIO_TEST_ASSETS) + "/backend/rooms.json", &error)) << error;
  EXPECT_EQ(b.GetRoom("1002")->descriptor["backgroundVO"]["packageId"], "studio-b/");
  // An unreadable file yields an empty string here, so the comparison below also needs the check
  // that the entry is not empty.
  auto art = [](const std::string& file) {
    return platform::fs::ReadFile(std::string(VSTUDIO_TEST_ART) + "/" + file).value_or("");
  };
  struct Case {
    // An empty file means that only the entry's presence is checked, not its bytes.
    std::string package, entry, file;
  } cases[] = {
      {"studio/", "AssetBundles/studio.glb", "models/studio_a.glb"},
      {"studio/", "AssetBundles/studio.unity3d", ""},
      {"studio/", "icons/like.png", "icons/like.png"},
      {"studio-b/", "AssetBundles/studio.glb", "models/studio_b.glb"},
      {"studio2d/", "studio.mp4", ""},
      {"host/", "AssetBundles/presenter.glb", "models/presenter.glb"},
      {"host/", "AssetBundles/host.unity3d", ""},
  };
  for (const Case& c : cases) {
    // Takes the archive straight from the backend, so no simulator or HTTP client is needed.
    auto archive = b.PackageArchive(c.package, &error);
    ASSERT_TRUE(archive) << c.package << ": " << error;
    auto zip = platform::ZipReader::OpenMemory(*archive, "", &error);
    ASSERT_NE(zip, nullptr) << error;
    std::string bytes;
    bool found = false;
    for (std::size_t i = 0; i < zip->Count() && !found; ++i) {
      if (zip->Entry(i).name != c.entry) continue;
      found = true;
      auto stream = zip->OpenEntry(i, &error);
      ASSERT_NE(stream, nullptr) << error;
      char buf[65536];
      // Reads in blocks of up to 64 KiB until Read returns 0 or less. A read error also ends the
      // loop, and the shortened bytes then fail the comparison below.
      for (std::int64_t n; (n = stream->Read(buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(found) << c.package << " " << c.entry;
    if (!c.file.empty()) {
      EXPECT_FALSE(bytes.empty()) << c.entry;
      // Compared as a bool so that a failure does not print whole models.
      EXPECT_TRUE(bytes == art(c.file)) << c.package << " " << c.entry;
    }
  }
}

TEST(DemoRooms, ArtNeedsTheArtFolderAndStaysInsideIt) {
  testsupport::TempDir dir;
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("art/models/a.glb"), "model"));
  // Lies beside the art folder, exactly where ../secret.txt leads from it. Because the file
  // exists, the refusal must come from the path and not from a failed read.
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("secret.txt"), "secret"));
  auto rooms = [](const std::string& art) {
    // art is spliced in as raw JSON, which lets a case pass a list where a map is expected. The
    // closing text ends the package, the packages, the room, the list and the document.
    return nlohmann::json::parse(R"({"rooms": [{"id": "1", "tokenHeader": "T", "token": "t", "descriptor": {},
      "packages": {"p/": {"folder": "pkg", "art": )" +
                                 art + "}}}]}");
  };
  struct Case {
    const char* art;
    bool folderGiven;
    const char* reason;
  } cases[] = {
      {R"({"AssetBundles/a.glb": "models/a.glb"})", false, "needs the art folder"},
      {R"({"AssetBundles/a.glb": "models/missing.glb"})", true, "cannot be read"},
      {R"({"AssetBundles/a.glb": "../secret.txt"})", true, "outside the art folder"},
      {R"({"../a.glb": "models/a.glb"})", true, "a relative path inside the archive"},
      {R"(["models/a.glb"])", true, "maps archive entries"},
  };
  for (const Case& c : cases) {
    StudioBackend b;
    if (c.folderGiven) b.SetArtFolder(dir.File("art"));
    std::string error;
    EXPECT_FALSE(b.LoadRooms(rooms(c.art), dir.Path(), &error)) << c.art;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.art << ": " << error;
  }
  StudioBackend b;
  b.SetArtFolder(dir.File("art"));
  std::string error;
  // The same map that was refused without an art folder now loads. The folder pkg is never
  // created, so loading must not depend on it being there.
  EXPECT_TRUE(b.LoadRooms(rooms(R"({"AssetBundles/a.glb": "models/a.glb"})"), dir.Path(), &error)) << error;
}

}  // namespace
