// The loading path against a hostile or broken backend: every failure kind
// of the descriptor call, the package downloads and the archives, played
// against the simulator on loopback.

#include <runtime/bootstrap/PackageFolders.h>
#include <runtime/bridge/HostMethods.h>
#include <runtime/common/RuntimeContext.h>
#include <tests/support/RuntimeHarness.h>

#include <platform/fs/FileSystem.h>
#include <platform/zip/RawZip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

using backend::Fault;
using backend::StudioBackend;
using testsupport::Package;
using testsupport::RuntimeHarness;

constexpr Package kAll[] = {Package::Studio, Package::Host, Package::Action};
const std::string kConnectFailed = "连接服务器失败，请检查网络";
const std::string kDownloadFailed = "资源下载失败";
const std::string kUnpackFailed = "解压失败！！！";

std::string StudioPackagePath() { return StudioBackend::PackagePath(RuntimeHarness::PackageId(Package::Studio)); }

// Collects the first argument of each notice in call order. A notice without arguments is kept as
// "", so it still counts in the comparison with the expected list.
std::vector<std::string> Notices(RuntimeHarness& h) {
  std::vector<std::string> out;
  for (auto& args : h.host().CallsOf(runtime::kUnityAppNotice)) out.push_back(args.empty() ? "" : args[0]);
  return out;
}

// Every path the run left below the device folder lies in the room's
// package folders, or is one of the folders above them.
void ExpectNothingOutsideThePackageFolders(RuntimeHarness& h) {
  namespace stdfs = std::filesystem;
  const std::string room = h.devicePath() + "/StreamingAssets/" + RuntimeHarness::kStudioId;
  // A run that fails before any package is planned may leave no device folder at all, which
  // satisfies the rule; iterating over a missing folder would throw.
  if (!stdfs::exists(h.devicePath())) return;
  for (auto& e : stdfs::recursive_directory_iterator(h.devicePath())) {
    const std::string p = e.path().string();
    // True for the folders on the way down to the room, such as <device>/StreamingAssets, whose
    // path is a prefix of `room`. The directory test rejects a plain file of that name.
    const bool above = room.rfind(p, 0) == 0 && e.is_directory();
    EXPECT_TRUE(above || p.rfind(room + "/", 0) == 0) << p;
  }
  // The second sweep looks one level higher, at the temporary root, where an entry that climbs out
  // of the device folder would land. Its four permitted names are matched exactly.
  for (auto& e : stdfs::directory_iterator(h.root())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "assets" || name == "data" || name == "sources" || name == "device") << name;
  }
}

// A version folder that exists holds the whole package.
void ExpectOnlyCompletePackagesInstalled(RuntimeHarness& h, const std::vector<Package>& installed) {
  // Goes through all three kinds, not just the expected ones, so a package that was installed
  // although it should have failed is found as well.
  for (Package p : kAll) {
    SCOPED_TRACE(RuntimeHarness::PackageId(p));
    const bool expected = std::find(installed.begin(), installed.end(), p) != installed.end();
    EXPECT_EQ(platform::fs::DirectoryExists(h.VersionFolder(p)), expected);
    if (expected) {
      // Compared inside EXPECT_TRUE, so that a mismatch does not print the bundles' bytes.
      EXPECT_TRUE(platform::fs::ReadFile(h.VersionFolder(p) + "/" + h.BundleFile(p)) == h.BundleBytes(p));
    }
  }
}

// One row of the matrix. `setup` runs after both simulators have started and before the launch,
// and may change the backend, the harness or the launch values. An empty errorPart is found in any
// text, so such a row asks just for some error line.
struct MatrixCase {
  const char* name;
  std::function<void(RuntimeHarness&, backend::Simulator& elsewhere, nlohmann::json& launch)> setup;
  std::vector<std::string> notices;
  std::vector<Package> installed;
  const char* errorPart;  // part of an error line
  bool descriptorAsked = true;
};

TEST(LoadingFaultMatrix, EveryFailureIsReportedInstallsNothingBrokenAndKeepsTheTokenHome) {
  auto onStudio = [](Fault f) {
    return [f](RuntimeHarness& h, backend::Simulator&, nlohmann::json&) { h.sim().SetFault(StudioPackagePath(), f); };
  };
  auto onDescriptor = [](Fault f) {
    return [f](RuntimeHarness& h, backend::Simulator&, nlohmann::json&) { h.sim().SetFault(backend::kGetRoomPath, f); };
  };
  // Takes a function instead of finished bytes, so a bomb is built when its own case runs and not
  // while the table is being filled.
  auto studioArchive = [](std::function<std::string()> make) {
    return [make](RuntimeHarness& h, backend::Simulator&, nlohmann::json&) {
      h.backend().SetPackageArchive(RuntimeHarness::PackageId(Package::Studio), make());
    };
  };
  const std::vector<Package> notStudio = {Package::Host, Package::Action};
  const MatrixCase cases[] = {
      {"backend unreachable",
       [](RuntimeHarness& h, backend::Simulator& elsewhere, nlohmann::json&) {
         // Takes the address of a simulator that did listen and then stops it, which leaves a port
         // where nothing answers. The harness is started again after its configuration has
         // changed.
         h.config().backendUrl = elsewhere.BaseUrl();
         elsewhere.Stop();
         h.Start();
       },
       {kConnectFailed},
       {},
       "",
       false},
      {"descriptor status 503", onDescriptor(Fault{.status = 503}), {kConnectFailed}, {}, "503"},
      {"descriptor truncated", onDescriptor(Fault{.truncateTo = 10}), {kConnectFailed}, {}, ""},
      {"descriptor dropped", onDescriptor(Fault{.dropConnection = true}), {kConnectFailed}, {}, ""},
      {"descriptor endless", onDescriptor(Fault{.endless = true}), {kConnectFailed}, {}, "larger than the limit"},
      {"descriptor oversized",
       onDescriptor(Fault{.oversize = 200LL << 20}),
       {kConnectFailed},
       {},
       "larger than the limit"},
      {"descriptor redirected to another host",
       [](RuntimeHarness& h, backend::Simulator& elsewhere, nlohmann::json&) {
         // The descriptor call has to refuse this redirect. The package redirect further down is
         // expected to end in a 404 instead, so there it is the header check at the end of the
         // loop that shows the token did not travel along.
         h.sim().SetFault(backend::kGetRoomPath, Fault{.redirectTo = elsewhere.BaseUrl() + backend::kGetRoomPath});
       },
       {kConnectFailed},
       {},
       "redirects to another host"},
      {"package status 500", onStudio(Fault{.status = 500}), {kDownloadFailed}, notStudio, "500"},
      {"package truncated", onStudio(Fault{.truncateTo = 100}), {kDownloadFailed}, notStudio, ""},
      {"package dropped", onStudio(Fault{.dropConnection = true}), {kDownloadFailed}, notStudio, ""},
      {"package stalled", onStudio(Fault{.stallAfter = 100}), {kDownloadFailed}, notStudio, "too slow"},
      {"package endless", onStudio(Fault{.endless = true}), {kDownloadFailed}, notStudio, "larger than the limit"},
      {"package oversized",
       onStudio(Fault{.oversize = 3LL << 30}),
       {kDownloadFailed},
       notStudio,
       "larger than the limit"},
      {"package answer empty", studioArchive([] { return std::string(); }), {kDownloadFailed}, notStudio, "was empty"},
      {"package redirected to another host",
       [](RuntimeHarness& h, backend::Simulator& elsewhere, nlohmann::json&) {
         h.sim().SetFault(StudioPackagePath(), Fault{.redirectTo = elsewhere.BaseUrl() + "/gone.zip"});
       },
       {kDownloadFailed},
       notStudio,
       "404"},
      {"archive bomb",
       studioArchive([] { return platform::BuildZeroBomb("AssetBundles/studio.unity3d", 1024); }),
       {kUnpackFailed},
       notStudio,
       "times its size"},
      {"archive bomb lying about its size",
       studioArchive([] { return platform::BuildZeroBomb("AssetBundles/studio.unity3d", 64, 4096); }),
       {kUnpackFailed},
       notStudio,
       "more data than"},
      {"archive without files",
       studioArchive([] {
         return platform::BuildRawZip({{"AssetBundles/", ""}});
       }),
       {kUnpackFailed},
       notStudio,
       "holds no file"},
      {"archive whose names all leave the folder",
       studioArchive([] {
         return platform::BuildRawZip({{"../../../../escape.txt", "x"}, {"/tmp/abs.txt", "y"}});
       }),
       {kUnpackFailed},
       notStudio,
       "holds no file"},
      {"room id ..",
       [](RuntimeHarness& h, backend::Simulator&, nlohmann::json&) {
         // The id is rejected before any package is planned, so the user sees the connection
         // notice and none of the three packages is installed, not even the two that have nothing
         // wrong with them.
         auto d = h.Descriptor();
         d["id"] = "..";
         h.SetDescriptor(d);
       },
       {kConnectFailed},
       {},
       "is not a plain folder name"},
      {"token label the transport owns",
       [](RuntimeHarness&, backend::Simulator&, nlohmann::json& launch) { launch["tokenLabel"] = "Host"; },
       {"tokenLabel不存在！！！"},
       {},
       "the token header cannot be formed",
       false},
      {"token that would add a header",
       [](RuntimeHarness&, backend::Simulator&, nlohmann::json& launch) {
         // The line break would end the token header and begin a second one. The launch is refused
         // before a request is made, hence descriptorAsked is false.
         launch["token"] = std::string(RuntimeHarness::kToken) + "\r\nX-Forged: 1";
       },
       {"token不存在！！！"},
       {},
       "the token header cannot be formed",
       false},
      {"package id that climbs out of path",
       [](RuntimeHarness& h, backend::Simulator&, nlohmann::json&) {
         // Unlike a bad room id, a bad record id yields no notice, just the error line. The studio
         // is the first package planned, so the plan stops before the other two and nothing is
         // installed.
         auto d = h.Descriptor();
         d["backgroundVO"]["id"] = "../../../../..";
         h.SetDescriptor(d);
       },
       {},
       {},
       "qev Exception e :delect file has errer :"},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeHarness h;
    // Small limits keep the matrix quick: a stalled transfer is given up after one second, and 4
    // MiB is the cap that the endless and the 3 GiB answers run into. The harness's own archives
    // have to fit under it too.
    h.config().net.stallSeconds = 1;
    h.config().net.packageBytes = 4 << 20;
    backend::Simulator elsewhere;
    ASSERT_TRUE(elsewhere.Start());
    ASSERT_TRUE(h.Start());
    nlohmann::json launch = h.LaunchParams();
    c.setup(h, elsewhere, launch);
    h.driver().Frame();
    h.Launch(launch);
    // Long enough for every transfer to end and for a switch to begin.
    h.RunUntil([] { return false; }, 300);

    EXPECT_EQ(Notices(h), c.notices);
    ASSERT_NE(h.loadScene(), nullptr) << "the loading scene must stay";
    EXPECT_FALSE(h.StudioActive());
    // The launch value checks only report: no resource failed, but nothing was asked either.
    const bool launchRefused = std::string(c.errorPart) == "the token header cannot be formed";
    EXPECT_EQ(runtime::Context(h.engine()).isScene, c.notices.empty() || launchRefused);
    auto errors = h.log().Texts(platform::LogLevel::Error);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
      return e.find(c.errorPart) != std::string::npos;
    })) << h.log().Joined();
    ExpectNothingOutsideThePackageFolders(h);
    ExpectOnlyCompletePackagesInstalled(h, c.installed);
    // By now each transfer must have ended, the stalled and endless ones included; one that is
    // still active would mean its limit did not apply.
    EXPECT_EQ(h.engine().http().Active(), 0u);
    const auto requests = h.sim().Requests();
    EXPECT_EQ(std::any_of(requests.begin(), requests.end(),
                          [](const backend::Request& r) { return r.path == backend::kGetRoomPath; }),
              c.descriptorAsked);
    h.ExpectTokenNeverLogged();
    // Looks through the headers of each request that reached the second simulator. In rows that
    // send nothing there the loop has nothing to check and passes.
    for (const auto& r : elsewhere.Requests())
      for (const auto& [name, value] : r.headers)
        EXPECT_EQ(value.find(RuntimeHarness::kToken), std::string::npos) << name << " reached another host";
  }
}

int Count(RuntimeHarness& h, const std::string& text) {
  auto lines = h.log().Lines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](auto& l) { return l.text == text; }));
}

std::vector<backend::Request> PackageRequests(RuntimeHarness& h) {
  std::vector<backend::Request> out;
  for (auto& r : h.sim().Requests())
    if (r.path.rfind(std::string(backend::kResourcePath) + "/unreal/", 0) == 0) out.push_back(r);
  return out;
}

TEST(LoadingTransfers, UnpackingRunsOffTheFrameAndEndsInALaterOne) {
  RuntimeHarness h;
  ASSERT_TRUE(h.Start());
  h.driver().Frame();
  h.Launch();
  // Holds the download count seen at the previous check, so the comparison has to come before the
  // update. With one archive downloaded by the last check, at most one may be unpacked now; a
  // second one, finished in this frame, has to wait.
  int downloadedBefore = 0;
  ASSERT_TRUE(h.RunUntil(
      [&] {
        // An archive downloaded in this frame is never unpacked in it.
        EXPECT_LE(Count(h, "解压成功！！！True"), downloadedBefore);
        downloadedBefore = Count(h, "下载成功");
        return h.StudioActive();
      },
      1000));
  EXPECT_EQ(Count(h, "解压成功！！！True"), 3);
  h.ExpectTokenNeverLogged();
}

TEST(LoadingTransfers, RepeatedLaunchesDoNotStartOrDeleteARunningDownload) {
  RuntimeHarness h;
  ASSERT_TRUE(h.Start());
  // Held until the repeats have arrived while it runs.
  auto studio = h.HoldPackage(Package::Studio);
  h.driver().Frame();
  h.Launch();
  // All three downloads are under way before the repeats begin. Since the studio archive is held
  // by its gate, its download is certain to be still running when they arrive.
  ASSERT_TRUE(h.RunUntil([&] { return PackageRequests(h).size() == 3; }));
  for (int i = 0; i < 20; ++i) h.Launch();
  // A repeat's plan has passed the studio package (it names the host's folder next).
  ASSERT_TRUE(h.RunUntil([&] {
    // The first launch logs this prefix once, so a second occurrence has to come from a repeat.
    auto lines = h.log().Lines();
    return std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.text.rfind("人物文件夹路径", 0) == 0; }) >=
           2;
  }));
  studio->Open();
  ASSERT_TRUE(h.RunUntil([&] { return h.StudioActive(); }, 2000));
  EXPECT_EQ(PackageRequests(h).size(), 3u);
  EXPECT_EQ(Count(h, "开始下载"), 3);
  EXPECT_FALSE(h.log().ContainsSubstring("删除路径："));
  EXPECT_GE(Count(h, "The package '" + h.VersionFolder(Package::Studio) +
                         "' is already being downloaded; it is not started again."),
            1);
  EXPECT_TRUE(platform::fs::ReadFile(h.VersionFolder(Package::Studio) + "/" + h.BundleFile(Package::Studio)) ==
              h.BundleBytes(Package::Studio));
  h.ExpectTokenNeverLogged();
}

TEST(LoadingTransfers, AnInterruptedDownloadContinuesAtTheNextLaunch) {
  RuntimeHarness h;
  ASSERT_TRUE(h.Start());
  // The fault applies to one answer, so the first run receives 300 bytes of the studio archive and
  // the second run is served normally.
  h.sim().SetFault(StudioPackagePath(), Fault{.truncateTo = 300, .times = 1});
  h.driver().Frame();
  h.Launch();
  ASSERT_TRUE(h.RunUntil([&] { return h.log().Contains("下载失败"); })) << h.log().Joined();
  const std::string partial = h.VersionFolder(Package::Studio) + runtime::kDownloadSuffix;
  // Waits for the other two packages, so that the second run has just the studio archive left to
  // ask for. Stopping earlier would make the single request expected below depend on timing.
  ASSERT_TRUE(h.RunUntil([&] {
    return platform::fs::DirectoryExists(h.VersionFolder(Package::Host)) &&
           platform::fs::DirectoryExists(h.VersionFolder(Package::Action));
  }));
  EXPECT_EQ(std::filesystem::file_size(partial), 300u);

  h.Stop();
  // Cleared between the two runs, so the list checked below holds the second run's requests alone.
  h.sim().ClearRequests();
  ASSERT_TRUE(h.Start());
  h.driver().Frame();
  h.Launch();
  ASSERT_TRUE(h.RunUntil([&] { return h.StudioActive(); }, 1000)) << h.log().Joined();
  auto requests = PackageRequests(h);
  ASSERT_EQ(requests.size(), 1u);
  // The 300 bytes on disk are offsets 0 to 299, so the request asks for everything from offset 300
  // on.
  EXPECT_EQ(requests[0].Header("Range"), "bytes=300-");
  EXPECT_TRUE(h.log().Contains("The download continued a partial archive of 300 bytes."));
  EXPECT_FALSE(h.log().ContainsSubstring("删除路径："));  // the partial is no older version
  EXPECT_TRUE(platform::fs::ReadFile(h.VersionFolder(Package::Studio) + "/" + h.BundleFile(Package::Studio)) ==
              h.BundleBytes(Package::Studio));
  EXPECT_FALSE(std::filesystem::exists(partial));
  h.ExpectTokenNeverLogged();
}

}  // namespace
