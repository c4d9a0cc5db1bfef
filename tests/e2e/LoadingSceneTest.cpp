// The loading scene end to end: a runtime driven frame by frame against the
// backend simulator on loopback, real downloads, real unpacking.

#include <runtime/bootstrap/PackageUnpacker.h>
#include <runtime/bridge/HostMethods.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>
#include <tests/support/RuntimeHarness.h>

#include <engine/core/GameObject.h>
#include <platform/fs/FileSystem.h>
#include <platform/zip/RawZip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

using testsupport::Package;
using testsupport::RuntimeHarness;

constexpr Package kAll[] = {Package::Studio, Package::Host, Package::Action};

// Starts a fresh harness for each test and checks after each one that the token never reached the
// log. Tests that run several cases build a further harness per case and make that check
// themselves, because TearDown looks at `h` alone.
class LoadingSceneTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h.Start()) << h.log().Joined(); }
  void TearDown() override { h.ExpectTokenNeverLogged(); }

  std::vector<backend::Request> RequestsTo(const std::string& path) {
    std::vector<backend::Request> out;
    for (auto& r : h.sim().Requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  std::vector<backend::Request> PackageRequests() {
    std::vector<backend::Request> out;
    for (auto& r : h.sim().Requests())
      if (r.path.rfind(std::string(backend::kResourcePath) + "/unreal/", 0) == 0) out.push_back(r);
    return out;
  }
  std::vector<std::string> Notices() {
    std::vector<std::string> out;
    for (auto& args : h.host().CallsOf(runtime::kUnityAppNotice)) out.push_back(args.empty() ? "" : args[0]);
    return out;
  }
  // Matches whole lines, so a message that merely contains the text is not counted. The log
  // outlives a Stop and Start of the harness, so in tests with two runs the count covers both.
  int CountLines(const std::string& text) {
    auto lines = h.log().Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](auto& l) { return l.text == text; }));
  }
  // Index of the first line with this exact text, -1 when absent.
  int LineIndex(const std::string& text) {
    auto lines = h.log().Lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].text == text) return static_cast<int>(i);
    return -1;
  }
  bool AllInstalled() {
    return std::all_of(std::begin(kAll), std::end(kAll),
                       [&](Package p) { return platform::fs::DirectoryExists(h.VersionFolder(p)); });
  }
  runtime::RuntimeContext& Ctx() { return runtime::Context(h.engine()); }

  RuntimeHarness h;
};

// Follows one clean launch from the awake call to the studio. The gates first prove that the
// downloads overlap, then a single pass records the frame of each step, and the checks after it
// compare those frames, the texts, the files and the stored values.
TEST_F(LoadingSceneTest, FirstLaunchInstallsEveryPackageAndEntersTheStudio) {
  h.driver().Frame();
  // The runtime announces itself in its first frame, before any launch, and this is its one call
  // to the host so far.
  ASSERT_EQ(h.host().Calls().size(), 1u);
  EXPECT_EQ(h.host().Calls()[0], (runtime::HostCall{runtime::kUnityAndroidAwake, {"移动端可以传地址啦"}}));

  // The gates have to be in place before the launch. Otherwise a fast download could end before
  // the others had begun, and the overlap could not be shown.
  std::vector<std::shared_ptr<testsupport::Gate>> gates;
  for (Package p : kAll) gates.push_back(h.HoldPackage(p));
  h.Launch();
  // The descriptor request, with its form and the token header.
  ASSERT_TRUE(h.RunUntil([&] { return h.log().Contains("音色选择4"); }));
  // The line awaited above comes from the last of the descriptor's display values, so by now the
  // answer has been handled and the request can be examined.
  auto descriptor = RequestsTo(backend::kGetRoomPath);
  ASSERT_EQ(descriptor.size(), 1u);
  EXPECT_EQ(descriptor[0].method, "POST");
  EXPECT_EQ(descriptor[0].form, (std::map<std::string, std::string>{{"id", RuntimeHarness::kRoomId}, {"kind", "2"}}));
  EXPECT_EQ(descriptor[0].Header(RuntimeHarness::kTokenHeader), RuntimeHarness::kToken);
  // Side by side: the backend holds all three downloads at once.
  EXPECT_TRUE(h.AwaitIo([&] {
    return std::all_of(gates.begin(), gates.end(), [](auto& g) { return g->held() == 1; });
  })) << "downloads held at the same time: "
      << PackageRequests().size();
  EXPECT_EQ(h.engine().http().Active(), 3u);
  EXPECT_TRUE(h.loadScene()->Loadslider->gameObject().activeSelf());
  EXPECT_EQ(h.UiText("Loadtext_tip"), "正在下载资源中...");
  for (auto& g : gates) g->Open();

  // One pass to the studio, noting the frame of each step.
  const auto now = [&] { return h.engine().time().frameCount; };
  // Zero stands for "not seen yet". Each step is noted once, at the first check that finds it, and
  // the frame differences below rest on that.
  long bothFolders = 0, scheduled = 0, switchStarted = 0, active = 0;
  std::vector<std::string> shown;  // the scene-load percent after each frame of the switch
  int lastPercent = 0;
  float barBefore = -1, barLast = -1;  // the scene-load bar before the switch and at its end
  ASSERT_TRUE(h.RunUntil(
      [&] {
        // The studio and the presenter decide when the switch may be scheduled. The action effect
        // is left out on purpose, since the switch does not wait for it.
        if (!bothFolders && platform::fs::DirectoryExists(h.VersionFolder(Package::Studio)) &&
            platform::fs::DirectoryExists(h.VersionFolder(Package::Host)))
          bothFolders = now();
        // Has to come before the loading scene is touched: once the studio is active, loadScene()
        // returns null. The comma expression stores the frame and then returns true to end the
        // run.
        if (h.StudioActive()) return active = now(), true;
        runtime::LoadScene* ls = h.loadScene();
        // isGetinto turning false marks the switch as scheduled. Both bars are hidden at that
        // moment, and the scene-load bar comes back when the switch starts.
        if (!scheduled && !ls->isGetinto) {
          scheduled = now();
          EXPECT_FALSE(ls->Loadslider->gameObject().activeSelf());
          EXPECT_FALSE(ls->slider->gameObject().activeSelf());
          ls->slider->SetMaxValue(10);  // room above 1, so that a bar that gains too much shows it
          barBefore = ls->slider->value();
        }
        if (!switchStarted && h.UiText("text_tip") == "正在为您加载资源，请耐心等候...") {
          switchStarted = now();
          EXPECT_TRUE(ls->slider->gameObject().activeSelf());
        }
        // Runs in the frame that starts the switch as well, so shown[0] is the text of that very
        // frame.
        if (switchStarted) shown.push_back(h.UiText("text"));
        barLast = ls->slider->value();
        // 10% to 90% as the steps come, then 100% once a final step reaches it.
        const std::string percent = h.UiText("Loadtext");
        // stoi stops at the percent sign, so "30%" gives 30. The text may stay the same or grow,
        // in tens up to 90; a value of 100 is accepted only when the counter has really got there.
        const int value = std::stoi(percent);
        EXPECT_TRUE(value % 10 == 0 && value >= lastPercent && (value <= 90 || value == 100)) << percent;
        if (value == 100) {
          EXPECT_GE(ls->loadint, 100) << ls->loadint;
        }
        lastPercent = value;
        return false;
      },
      1000));
  // The wait is scheduled in the frame after both folders are seen, not in the same one.
  EXPECT_EQ(scheduled, bothFolders + 1);
  EXPECT_EQ(switchStarted, scheduled + 60);  // 1 second of 1/60 s frames
  // At least 100 frames of scene-load progress, 1% a frame; the first frame
  // after the start shows 2% (the load is ready at once, so the routine steps
  // in the update pass and again at the end of that frame).
  EXPECT_EQ(active - switchStarted, 100);
  // The switch's first frame and the 99 after it each added a text; the frame that activates the
  // studio returns before adding one.
  ASSERT_EQ(shown.size(), 100u);
  EXPECT_EQ(shown[0], "0%");
  // The first frame shows 0% and the next one 2%, so entry i holds i + 1: shown[1] is "2%" and
  // shown[99] is "100%". The value 1% is never seen on a frame.
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], std::to_string(i + 1) + "%") << "frame " << i;
  // The bar's whole gain is 1.0. With its maximum raised to 10 above, a bar that went too far
  // would show a larger difference instead of being held at its end.
  EXPECT_NEAR(barLast - barBefore, 1.0f, 1e-4f);
  EXPECT_EQ(h.loadScene(), nullptr);

  // The three downloads ran side by side: all three started before any ended.
  EXPECT_EQ(CountLines("开始下载"), 3);
  // Index of the first finished download. It is asserted to exist because it is added to an
  // iterator below, where -1 would point before the log. Finding three starts in front of it shows
  // that no download waited for another.
  const int firstDone = LineIndex("下载成功");
  ASSERT_GE(firstDone, 0);
  auto lines = h.log().Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.begin() + firstDone, [](auto& l) { return l.text == "开始下载"; }), 3);
  EXPECT_EQ(PackageRequests().size(), 3u);
  EXPECT_EQ(CountLines("解压成功！！！True"), 3);

  // Every archive unpacked into its version folder, with its empty folders.
  for (Package p : kAll) {
    SCOPED_TRACE(RuntimeHarness::PackageId(p));
    EXPECT_EQ(platform::fs::ReadFile(h.VersionFolder(p) + "/" + h.BundleFile(p)), h.BundleBytes(p));
    // The archives carry an empty folder, which exists after unpacking only if folder entries are
    // created in their own right and not just as parents of files.
    EXPECT_TRUE(platform::fs::DirectoryExists(h.VersionFolder(p) + "/AssetBundles/empty"));
    EXPECT_FALSE(std::filesystem::exists(h.VersionFolder(p) + runtime::kUnpackingSuffix));
  }
  // Spells the path out in full. The other checks take it from VersionFolder on the expected side,
  // so a change in the helper's naming would be noticed here first.
  EXPECT_EQ(h.VersionFolder(Package::Studio), h.devicePath() + "/StreamingAssets/S42/Scene/112024-05-20 10-30-00");

  // Preferences and Global.
  const std::string s = RuntimeHarness::kStudioId;
  EXPECT_EQ(Ctx().global.studio_id, s);
  EXPECT_EQ(Ctx().global.title_bg, "http://127.0.0.1:9/title.png");
  EXPECT_EQ(Ctx().global.user_name, "观众甲");
  // Each kind has its own key per room, and the value is the version folder itself, not the
  // archive or the bundle in it.
  EXPECT_EQ(h.prefs().GetString(runtime::StudioUrlKey(s)), h.VersionFolder(Package::Studio));
  EXPECT_EQ(h.prefs().GetString(runtime::HostUrlKey(s)), h.VersionFolder(Package::Host));
  EXPECT_EQ(h.prefs().GetString(runtime::ActionUrlKey(s)), h.VersionFolder(Package::Action));
  EXPECT_EQ(h.prefs().GetString(runtime::kStationLogo), "http://127.0.0.1:9/logo.png");
  EXPECT_EQ(h.prefs().GetString(runtime::kUserName), "主播小王");
  EXPECT_EQ(h.prefs().GetString(runtime::kName), "测试直播间");
  EXPECT_EQ(h.prefs().GetString(runtime::kStudioType), "3D背景");
  EXPECT_EQ(h.prefs().GetString(runtime::kHostSoundVO), "4");
  for (const char* line :
       {"开始下载场景模型", "开始下载主持人模型", "开始下载动效", "收到的台标http://127.0.0.1:9/logo.png",
        "收到的用户昵称主播小王", "收到的直播间名字测试直播间", "场景类型3D背景", "音色选择4"})
    EXPECT_TRUE(h.log().Contains(line)) << line;
  EXPECT_TRUE(h.log().Contains("人物文件夹路径" + h.VersionFolder(Package::Host)));
  EXPECT_TRUE(h.log().Contains("动效文件夹路径" + h.VersionFolder(Package::Action)));
  EXPECT_TRUE(h.log().Contains("文件路径：" + h.VersionFolder(Package::Studio)));
  // The answer is logged with its secrets masked.
  EXPECT_TRUE(h.log().ContainsSubstring(R"("token":"***")"));
  EXPECT_TRUE(Notices().empty());
}

// A package that installs adds 50 to the counter in steps of 10, so three give 150, two give 100
// and one gives 50. The last step is written to the text only when it reaches 100, so a single
// package ends with the counter at 50 and the text at 40%.
TEST_F(LoadingSceneTest, TheDownloadTextEndsAt100PercentForTwoPackagesAndAt40ForOne) {
  const struct {
    const char* name;
    // A package counts as missing when its resPackage is the string "null", not a JSON null.
    std::vector<const char*> absent;  // records whose resPackage is "null"
    int downloads;
    const char* text;
  } cases[] = {
      {"three packages", {}, 3, "100%"},
      {"two packages", {"actionEffectVO"}, 2, "100%"},
      {"one package", {"hostVO", "actionEffectVO"}, 1, "40%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeHarness run;
    auto d = run.Descriptor();
    for (const char* key : c.absent) d[key]["resPackage"] = "null";
    run.SetDescriptor(d);
    ASSERT_TRUE(run.Start());
    run.driver().Frame();
    run.Launch();
    runtime::LoadScene* ls = run.loadScene();
    ASSERT_TRUE(run.RunUntil([&] { return ls->loadint >= 50.0f * static_cast<float>(c.downloads); }));
    EXPECT_EQ(run.UiText("Loadtext"), c.text);
    // The bar follows the counter and not the text: one package leaves it at 0.5 while the text
    // says 40%, and three packages would make 1.5 but stop at 1.
    EXPECT_NEAR(ls->Loadslider->value(), std::min(1.0f, 0.5f * static_cast<float>(c.downloads)), 1e-5);
    EXPECT_EQ(run.log().Contains("动效不存在"), c.downloads < 3);
    // A missing action effect is only logged: no notice, and the studio opens.
    EXPECT_EQ(runtime::Context(run.engine()).isScene, c.downloads >= 2);
    if (c.downloads >= 2) {
      EXPECT_TRUE(run.host().CallsOf(runtime::kUnityAppNotice).empty());
      EXPECT_TRUE(run.RunUntil([&] { return run.StudioActive(); }, 1000));
    }
    run.ExpectTokenNeverLogged();
  }
}

TEST_F(LoadingSceneTest, TheDownloadTextShows10To90PercentOnTheWayThenLeavesStepsAbove90Unwritten) {
  // The answers come one at a time: the studio archive, then a failing action
  // effect (its steps still count), then the presenter archive.
  auto studio = h.HoldPackage(Package::Studio);
  // This gate answers 404 once it is opened, so the failure arrives at a chosen moment between the
  // two successes.
  auto action = h.HoldPackage(Package::Action, 404);
  auto host = h.HoldPackage(Package::Host);
  h.driver().Frame();
  h.Launch();
  runtime::LoadScene* ls = h.loadScene();
  ASSERT_TRUE(h.RunUntil([&] { return h.log().Contains("音色选择4"); }));
  EXPECT_TRUE(ls->Loadslider->gameObject().activeSelf());
  // The counter values add up from steps of 10. Three first steps give 30; the studio's four
  // further steps give 70; the failing effect adds two and gives 90; the presenter's four give
  // 130. The running downloads fall from 3 to 0 alongside.
  const struct {
    std::shared_ptr<testsupport::Gate> gate;
    std::size_t runningAfter;
    float counter;
    const char* text;
  } steps[] = {
      {nullptr, 3, 30, "30%"},  // each download's first step
      {studio, 2, 70, "60%"},   // 50, 60 at the end of the frame, 70 unwritten
      {action, 1, 90, "90%"},   // 80, 90, and the failure ends it
      {host, 0, 130, "100%"},   // 100 and 110 unwritten, 120, then 130 writes 100%
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.text);
    // The first row has no gate: it checks the state before any answer has come.
    if (step.gate) {
      step.gate->Open();
      ASSERT_TRUE(h.AwaitIo([&] { return h.engine().http().Active() == step.runningAfter; }));
      // The archive is unpacked off the frame; its last step comes in the frame after.
      ASSERT_TRUE(h.RunUntil([&] { return ls->loadint == step.counter; }));
    }
    EXPECT_EQ(h.engine().http().Active(), step.runningAfter);
    EXPECT_FLOAT_EQ(ls->loadint, step.counter);
    EXPECT_EQ(h.UiText("Loadtext"), step.text);
    EXPECT_NEAR(ls->Loadslider->value(), std::min(1.0f, step.counter / 100), 1e-4);  // the bar stops at its end
  }
  // The failing effect still produces its notice, although its steps carried the progress onwards
  // like those of a success.
  EXPECT_EQ(Notices(), (std::vector<std::string>{"资源下载失败"}));
}

TEST(LoadingSceneDescriptor, DisplayValuesThatAreNotPresentLeaveTheStoredOnesAlone) {
  // Lists where each display value comes from and where it is stored. The setup loop and the check
  // loop both walk this table, so a new row is removed from the descriptor, given a stored value
  // and checked without further code.
  const struct {
    const char* record;  // nullptr: a key of the room entry itself
    const char* key;
    const char* pref;  // nullptr: Global.title_bg
  } fields[] = {
      {nullptr, "stationLogo", runtime::kStationLogo},
      {nullptr, "userName", runtime::kUserName},
      {nullptr, "name", runtime::kName},
      {"backgroundVO", "type", runtime::kStudioType},
      {"hostSoundVO", "type", runtime::kHostSoundVO},
      {"titleBackgroundVO", "resPackage", nullptr},
  };
  // The three ways in which a value can be missing: the text "null", an empty string, and no key
  // at all. The empty optional stands for the last.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>("null"), std::optional<std::string>(""), std::optional<std::string>()}) {
    SCOPED_TRACE(value ? "\"" + *value + "\"" : "absent");
    RuntimeHarness r;
    auto d = r.Descriptor();
    for (const auto& f : fields) {
      // A reference into the descriptor, so that the assignment or the erase below changes `d`
      // itself.
      nlohmann::json& owner = f.record ? d[f.record] : d;
      if (value)
        owner[f.key] = *value;
      else
        owner.erase(f.key);
    }
    r.SetDescriptor(d);
    ASSERT_TRUE(r.Start());
    // A marker is stored beforehand in each target. If a missing value were written as an empty
    // string, the marker would be gone, which a check for emptiness could not tell from "never
    // written".
    runtime::Context(r.engine()).global.title_bg = "kept";
    for (const auto& f : fields)
      if (f.pref) r.prefs().SetString(f.pref, "kept");
    r.driver().Frame();
    r.Launch();
    // The values follow the package plan in the same frame.
    ASSERT_TRUE(r.RunUntil([&] { return r.log().ContainsSubstring("动效文件夹路径"); }));
    for (const auto& f : fields) {
      if (f.pref) {
        EXPECT_EQ(r.prefs().GetString(f.pref), "kept") << f.pref;
      } else {
        EXPECT_EQ(runtime::Context(r.engine()).global.title_bg, "kept");
      }
    }
    EXPECT_TRUE(r.log().Contains("字幕背景不存在"));
    // Just the title background and the logo have a line of their own for being absent; the other
    // fields are skipped without one, so the loop below checks that no "received" line appears for
    // any of them.
    EXPECT_TRUE(r.log().Contains("台标不存在"));
    for (const char* prefix : {"收到的台标", "收到的用户昵称", "收到的直播间名字", "场景类型", "音色选择"})
      EXPECT_FALSE(r.log().ContainsSubstring(prefix)) << prefix;
    r.ExpectTokenNeverLogged();
  }
}

// The first run installs everything, the second finds it all on disk. With no download to wait
// for, the descriptor's frame alone decides when the switch is scheduled.
TEST_F(LoadingSceneTest, ASecondLaunchDownloadsNothingRewritesNoFolderKeyAndSwitchesASecondAfterTheDescriptor) {
  ASSERT_TRUE(h.InstallAndEnter());
  h.Stop();
  h.sim().ClearRequests();
  ASSERT_TRUE(h.Start());
  const std::string s = RuntimeHarness::kStudioId;
  // The markers replace the real folders that the first run stored. A second run that wrote the
  // keys again, even with the right values, would overwrite them.
  for (const std::string& key : {runtime::StudioUrlKey(s), runtime::HostUrlKey(s), runtime::ActionUrlKey(s)})
    h.prefs().SetString(key, "as the first run left it");
  h.driver().Frame();
  // The log still holds the first run, so this length separates the two. LineIndex returns the
  // first match, and an index at or above `before` means the first run never logged that line.
  const std::size_t before = h.log().Lines().size();
  h.Launch();

  const auto now = [&] { return h.engine().time().frameCount; };
  long handled = 0, scheduled = 0, switchStarted = 0;
  ASSERT_TRUE(h.RunUntil(
      [&] {
        // The sound line already exists from the first run, so it proves nothing by itself. The
        // line about the existing action folder, found past `before`, is what ties this moment to
        // the second run.
        if (!handled && h.log().Lines().size() > before && h.log().Contains("音色选择4") &&
            LineIndex("动效文件夹已经存在") >= static_cast<int>(before))
          handled = now();
        if (h.StudioActive()) return true;
        if (!scheduled && !h.loadScene()->isGetinto) scheduled = now();
        if (!switchStarted && h.UiText("text_tip") == "正在为您加载资源，请耐心等候...") switchStarted = now();
        return false;
      },
      600));
  EXPECT_EQ(scheduled, handled + 1);
  // Sixty frames of 1/60 s, the same one second wait as after a first install.
  EXPECT_EQ(switchStarted, scheduled + 60);
  EXPECT_TRUE(PackageRequests().empty());
  for (const std::string& key : {runtime::StudioUrlKey(s), runtime::HostUrlKey(s), runtime::ActionUrlKey(s)})
    EXPECT_EQ(h.prefs().GetString(key), "as the first run left it") << key;
  for (const char* line : {"场景文件夹已经存在", "人物模型文件夹已经存在", "动效文件夹已经存在"})
    EXPECT_GE(LineIndex(line), static_cast<int>(before)) << line;
  EXPECT_EQ(CountLines("开始下载"), 3);  // all from the first run
}

TEST_F(LoadingSceneTest, ANewerUpdateDateDeletesTheOldKindFolderBeforeDownloading) {
  ASSERT_TRUE(h.InstallAndEnter());
  const std::string oldStudio = h.VersionFolder(Package::Studio);
  // An additional file that no archive contains. It would survive if the new package were merely
  // unpacked over the old folder, so its disappearance shows that the folder was deleted.
  ASSERT_TRUE(platform::fs::WriteFile(oldStudio + "/left-by-old-version.txt", "old"));
  auto d = h.Descriptor();
  d["backgroundVO"]["updateDate"] = "2024-06-01 08:00:00";
  h.SetDescriptor(d);
  // Asked for after the descriptor has changed, so the helper now builds the name with the new
  // date. The assertion below makes sure that the two names really differ; otherwise the test
  // would prove nothing.
  const std::string newStudio = h.VersionFolder(Package::Studio);
  ASSERT_NE(newStudio, oldStudio);

  h.Stop();
  h.sim().ClearRequests();
  ASSERT_TRUE(h.Start());
  h.driver().Frame();
  const int before = static_cast<int>(h.log().Lines().size());
  h.Launch();
  ASSERT_TRUE(h.RunUntil([&] { return h.StudioActive(); }, 1000));

  EXPECT_FALSE(std::filesystem::exists(oldStudio));
  EXPECT_EQ(platform::fs::ReadFile(newStudio + "/" + h.BundleFile(Package::Studio)), h.BundleBytes(Package::Studio));
  EXPECT_EQ(h.prefs().GetString(runtime::StudioUrlKey(RuntimeHarness::kStudioId)), newStudio);
  // What is deleted is the kind's folder, one level above the version folder, so any older version
  // of the same kind goes with it.
  const int deleted = LineIndex("删除路径：" + h.KindFolder(Package::Studio));
  EXPECT_GT(deleted, before);
  // The new path is logged directly after the deletion, with nothing between them.
  EXPECT_EQ(LineIndex("场景文件夹路径" + newStudio), deleted + 1);
  auto lines = h.log().Lines();
  // Searches from the deletion onwards, because the first run's three download starts are still in
  // the log and would match earlier.
  auto startAfter = std::find_if(lines.begin() + deleted, lines.end(), [](auto& l) { return l.text == "开始下载"; });
  EXPECT_NE(startAfter, lines.end());
  ASSERT_EQ(PackageRequests().size(), 1u);
  EXPECT_EQ(PackageRequests()[0].path, backend::StudioBackend::PackagePath(RuntimeHarness::PackageId(Package::Studio)));
  // The other kinds kept their folders.
  EXPECT_TRUE(platform::fs::DirectoryExists(h.VersionFolder(Package::Host)));
  EXPECT_TRUE(h.log().Contains("人物模型文件夹已经存在"));
}

TEST_F(LoadingSceneTest, ArchiveEntriesThatLeaveTheVersionFolderAreSkipped) {
  // An absolute name inside the temporary root, so the test can look for the file afterwards
  // without touching a shared folder.
  const std::string absolute = h.root() + "/absolute.txt";
  h.backend().SetPackageArchive(RuntimeHarness::PackageId(Package::Studio),
                                platform::BuildRawZip({{"AssetBundles/", ""},
                                                       {"AssetBundles/studio.unity3d", "bundle"},
                                                       {"", "nameless"},
                                                       {"AssetBundles\\Android\\win.txt", "backslashes"},
                                                       {"Extra/Empty/", ""},
                                                       {"Loose/file.txt", "no directory entry"},
                                                       {absolute, "absolute"},
                                                       {"../beside-version.txt", "climbs"},
                                                       {"AssetBundles/../../../../escape.txt", "climbs far"}}));
  h.driver().Frame();
  h.Launch();
  ASSERT_TRUE(h.RunUntil([&] { return h.StudioActive(); }, 1000));
  const std::string v = h.VersionFolder(Package::Studio);
  EXPECT_EQ(platform::fs::ReadFile(v + "/AssetBundles/studio.unity3d"), "bundle");
  // Backslashes in an entry name act as separators: the file lands two folders deep instead of
  // under one long name.
  EXPECT_EQ(platform::fs::ReadFile(v + "/AssetBundles/Android/win.txt"), "backslashes");
  // The folder Loose has no entry of its own in the archive, so unpacking has to create the
  // parents of a file by itself.
  EXPECT_EQ(platform::fs::ReadFile(v + "/Loose/file.txt"), "no directory entry");
  EXPECT_TRUE(platform::fs::DirectoryExists(v + "/Extra/Empty"));
  EXPECT_FALSE(std::filesystem::exists(absolute));
  for (const std::string& name : {std::string(""), absolute, std::string("../beside-version.txt")})
    EXPECT_TRUE(h.log().Contains("Archive entry '" + name +
                                 "' was skipped: its name is empty, absolute or leads out of the version folder."))
        << name;
  // Outside the version folders, the device holds only the folders above them.
  for (auto& e : std::filesystem::recursive_directory_iterator(h.devicePath())) {
    const std::string p = e.path().string();
    bool inVersion = std::any_of(std::begin(kAll), std::end(kAll), [&](Package k) {
      return p == h.VersionFolder(k) || p.rfind(h.VersionFolder(k) + "/", 0) == 0;
    });
    // Catches the entry with four steps up, which is not in the list of log lines above. From the
    // version folder's AssetBundles these steps pass the version, Scene and S42 folders and end in
    // StreamingAssets, so it would appear there as escape.txt, a file outside any version folder.
    EXPECT_TRUE(inVersion || e.is_directory()) << p;
  }
  // Skipping entries is not a failure: the package still installs from the entries that are left,
  // and the user is told nothing.
  EXPECT_TRUE(Notices().empty());
}

// The gate is never opened, so the effect's 404 is still pending when the studio takes over. The
// failure then finds no loading scene to report to: no notice is sent and isScene stays true.
TEST_F(LoadingSceneTest, AnActionEffectFailureAfterTheActivationIsLostWithTheLoadingScene) {
  auto action = h.HoldPackage(Package::Action, 404);
  h.driver().Frame();
  h.Launch();
  ASSERT_TRUE(h.RunUntil([&] {
    return platform::fs::DirectoryExists(h.VersionFolder(Package::Studio)) &&
           platform::fs::DirectoryExists(h.VersionFolder(Package::Host));
  }));
  // The action download is still held; the switch does not wait for it.
  ASSERT_TRUE(h.driver().Until([&] { return h.StudioActive(); }, 300));
  EXPECT_EQ(action->held(), 1);
  EXPECT_TRUE(Ctx().isScene);
  EXPECT_TRUE(Notices().empty());
  EXPECT_FALSE(platform::fs::DirectoryExists(h.VersionFolder(Package::Action)));
  h.driver().Frames(5);  // the abandoned request is gone with its routine
  EXPECT_EQ(h.engine().http().Active(), 0u);
}

// One row: what is changed before the launch and what must be visible afterwards. For the
// captions, the log line and the error part, nullptr skips the check, while an empty caption
// demands an empty text and an empty errorPart accepts any error line.
struct FailureCase {
  const char* name;
  std::function<void(RuntimeHarness&, nlohmann::json& launch)> setup;
  const char* downloadCaption;  // Loadtext_tip at the end; nullptr: not checked
  const char* loadCaption;      // text_tip at the end
  std::vector<std::string> notices;
  const char* logLine;    // a line with exactly this text
  const char* errorPart;  // part of an error line; "" for any error line
  bool resourcesUsable;   // isScene at the end
  std::vector<Package> missingFolders;
  const char* downloadText = nullptr;  // Loadtext at the end; nullptr: not checked
  std::function<void(RuntimeHarness&)> afterLaunch = nullptr;
};

TEST(LoadingSceneFailures, EachFailureShowsItsCaptionNoticeAndLogLineAndTheLoadingSceneStays) {
  using backend::Fault;
  using backend::StudioBackend;
  // Wraps a change to the room entry as a setup step: it takes the harness's descriptor, applies
  // the change and hands the result back. Rows that need a different status or a raw body set a
  // fault or a route instead.
  auto descriptor = [](auto change) {
    return [change](RuntimeHarness& r, nlohmann::json&) {
      auto d = r.Descriptor();
      change(d);
      r.SetDescriptor(d);
    };
  };
  const std::string kConnect = "连接服务器失败，请检查网络";
  // A shared holder for a gate that does not exist yet. The row's setup step fills it once its
  // harness is there, and its afterLaunch step, a separate lambda with its own copy of the outer
  // pointer, opens the same gate.
  auto actionGate = std::make_shared<std::shared_ptr<testsupport::Gate>>();
  const FailureCase cases[] = {
      {"backend unreachable",
       [](RuntimeHarness& r, nlohmann::json&) {
         r.config().backendUrl = "http://127.0.0.1:1";
         r.Start();
       },
       "连接服务器失败，请检查网络",
       "",
       {kConnect},
       nullptr,
       "",
       false,
       {Package::Studio, Package::Host}},
      {"descriptor answers 500",
       [](RuntimeHarness& r, nlohmann::json&) { r.sim().SetFault(backend::kGetRoomPath, Fault{.status = 500}); },
       "连接服务器失败，请检查网络",
       "",
       {kConnect},
       nullptr,
       "500",
       false,
       {Package::Studio}},
      {"wrong token gets 401",
       [](RuntimeHarness&, nlohmann::json& l) { l["token"] = "not-the-token"; },
       "连接服务器失败，请检查网络",
       "",
       {kConnect},
       nullptr,
       "401",
       false,
       {Package::Studio}},
      {"unknown room",
       [](RuntimeHarness&, nlohmann::json& l) { l["roomId"] = "no-such-room"; },
       "连接服务器失败，请检查网络",
       "",
       {kConnect},
       nullptr,
       "no \"data\" object",
       false,
       {Package::Studio}},
      {"answer does not parse",
       [](RuntimeHarness& r, nlohmann::json&) {
         r.sim().Route("POST", backend::kGetRoomPath, [](const backend::Request&) {
           // Cut off in the middle of an object, so the parser fails. The next row parses well but
           // lacks the room entry, and the two must be told apart by their error texts.
           return backend::Response{200, R"({"data": {"studioEntranceVOS": {"id": "S42")"};
         });
       },
       "连接服务器失败，请检查网络",
       "",
       {kConnect},
       nullptr,
       "does not parse",
       false,
       {Package::Studio}},
      {"answer without the room entry",
       [](RuntimeHarness& r, nlohmann::json&) {
         r.sim().Route("POST", backend::kGetRoomPath, [](const backend::Request&) {
           return backend::Response{200, R"({"status": 200, "data": {}})"};
         });
       },
       "连接服务器失败，请检查网络",
       "",
       {kConnect},
       nullptr,
       "studioEntranceVOS",
       false,
       {Package::Studio}},
      {"studio package missing",
       descriptor([](nlohmann::json& d) { d["backgroundVO"]["resPackage"] = "null"; }),
       "正在下载资源中...",
       "",
       {"场景模型文件不存在"},
       "开始下载主持人模型",
       nullptr,
       false,
       {Package::Studio}},
      {"presenter package missing",
       descriptor([](nlohmann::json& d) { d.erase("hostVO"); }),
       "正在下载资源中...",
       "",
       {"人物模型文件不存在"},
       "人物模型不存在",
       nullptr,
       false,
       {Package::Host}},
      {"studio package 404",
       [](RuntimeHarness& r, nlohmann::json&) {
         r.sim().SetFault(StudioBackend::PackagePath(RuntimeHarness::PackageId(Package::Studio)), Fault{.status = 404});
       },
       "正在下载资源中...",
       "",
       {"资源下载失败"},
       "下载失败",
       "404",
       false,
       {Package::Studio}},
      {"corrupt studio archive",
       [](RuntimeHarness& r, nlohmann::json&) {
         // Begins with the signature of a ZIP entry and then breaks off into plain text, so the
         // download itself succeeds and the failure belongs to the unpacking step.
         r.backend().SetPackageArchive(RuntimeHarness::PackageId(Package::Studio), "PK\x03\x04 but no archive");
       },
       "正在下载资源中...",
       "",
       {"解压失败！！！"},
       "解压失败！！！False",
       "",
       false,
       {Package::Studio}},
      {"action effect download fails before the switch ends",
       [actionGate](RuntimeHarness& r, nlohmann::json&) { *actionGate = r.HoldPackage(Package::Action, 404); },
       nullptr,
       "资源加载出错...",
       {"资源下载失败", "{'errorMsg':'资源加载出错...'}"},
       "资源加载出错...",
       "404",
       false,
       {Package::Action},
       "100%",
       [actionGate](RuntimeHarness& r) {
         // After the other two have ended, so that its steps take the counter past 100.
         ASSERT_TRUE(r.RunUntil([&] {
           // With studio and presenter finished the counter stands at 110: three first steps of 10
           // and twice 40. The failure adds 20 more and so writes "100%". Opened earlier, the gate
           // would leave another text at the end.
           return platform::fs::DirectoryExists(r.VersionFolder(Package::Studio)) &&
                  platform::fs::DirectoryExists(r.VersionFolder(Package::Host));
         }));
         (*actionGate)->Open();
         // Waits until the 404 has arrived, so the failure falls before the end of the switch,
         // which then ends with the error caption instead of the studio.
         ASSERT_TRUE(r.AwaitIo([&] { return r.engine().http().Active() == 0; }));
       }},
      {"room id that climbs out of path",
       descriptor([](nlohmann::json& d) { d["backgroundVO"]["id"] = "../../../../.."; }),
       "",
       "",
       {},
       nullptr,
       "qev Exception e :delect file has errer :",
       true,
       {}},
      {"descriptor nested 50,000 deep",
       [](RuntimeHarness& r, nlohmann::json&) {
         r.sim().Route("POST", backend::kGetRoomPath, [](const backend::Request&) {
           // The brackets are balanced, so the text is well formed and it is the depth that gets
           // refused. A parser that recursed once per level could run out of stack here.
           return backend::Response{200, R"({"data": {"studioEntranceVOS": {"id": "S42", "token": "x", "deep": )" +
                                             std::string(50'000, '[') + std::string(50'000, ']') + "}}}"};
         });
       },
       "连接服务器失败，请检查网络",
       "",
       {kConnect},
       nullptr,
       "nest deeper than 128 levels",
       false,
       {Package::Studio}},
      {"answer of 75,000 token keys, just below the answer cap",
       [](RuntimeHarness& r, nlohmann::json&) {
         std::string body;
         // Each piece is 12 bytes, so the body comes to 900,000 bytes. It has no enclosing braces
         // and therefore does not parse, but its many secrets still have to be masked in whatever
         // the error path logs.
         for (int i = 0; i < 75'000; ++i) body += "\"token\":\"v\",";
         r.sim().Route("POST", backend::kGetRoomPath, [body](const backend::Request&) {
           return backend::Response{200, body};
         });
       },
       "连接服务器失败，请检查网络",
       "",
       {kConnect},
       nullptr,
       "does not parse",
       false,
       {Package::Studio}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeHarness r;
    nlohmann::json launch = r.LaunchParams();
    ASSERT_TRUE(r.Start());
    // Runs after the start, so a row can set faults on the running simulator; the row that changes
    // the address starts the harness a second time.
    c.setup(r, launch);
    r.driver().Frame();
    r.Launch(launch);
    if (c.afterLaunch) c.afterLaunch(r);
    // Long enough for every download, the 1 second wait and a whole switch.
    r.RunUntil([] { return false; }, 400);

    // Asserted and not just expected, because the text checks below read from that scene.
    ASSERT_NE(r.loadScene(), nullptr) << "the loading scene must stay";
    EXPECT_FALSE(r.StudioActive());
    if (c.downloadText) {
      EXPECT_EQ(r.UiText("Loadtext"), c.downloadText);
    }
    if (c.downloadCaption) {
      EXPECT_EQ(r.UiText("Loadtext_tip"), c.downloadCaption);
    }
    EXPECT_EQ(r.UiText("text_tip"), c.loadCaption);
    std::vector<std::string> notices;
    for (auto& args : r.host().CallsOf(runtime::kUnityAppNotice)) notices.push_back(args.at(0));
    // The complete list is compared, so an additional or repeated notice fails the row as well as
    // a missing one.
    EXPECT_EQ(notices, c.notices);
    if (c.logLine) {
      EXPECT_TRUE(r.log().Contains(c.logLine)) << r.log().Joined();
    }
    if (c.errorPart) {
      auto errors = r.log().Texts(platform::LogLevel::Error);
      EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
        return e.find(c.errorPart) != std::string::npos;
      })) << r.log().Joined();
    }
    EXPECT_EQ(runtime::Context(r.engine()).isScene, c.resourcesUsable);
    for (Package p : c.missingFolders) {
      EXPECT_FALSE(std::filesystem::exists(r.VersionFolder(p))) << r.VersionFolder(p);
      // The folder used while unpacking must be gone too; a leftover would be a half-written
      // package.
      EXPECT_FALSE(std::filesystem::exists(r.VersionFolder(p) + runtime::kUnpackingSuffix));
    }
    // However big the answer, each log line stays within the cap.
    for (const auto& line : r.log().Lines()) EXPECT_LE(line.text.size(), platform::kDefaultMaxLogText + 64);
    r.ExpectTokenNeverLogged();
  }
}

TEST(LoadingSceneFailures, HostileIdsTouchNothingOutsideTheRoomFolder) {
  const std::string kConnect = "连接服务器失败，请检查网络";
  // The error of a plan that stops at a bad record. It comes without a notice, whereas a bad room
  // id is treated like a failed descriptor call and shows the connection notice.
  const char* kPlan = "qev Exception e :delect file has errer :";
  const struct {
    const char* what;
    const char* record;  // nullptr: the room entry itself
    const char* key;
    // A std::string and not a C string, because two values contain a NUL: std::string("S4\0", 3)
    // keeps three characters, while the bare literal would end after "S4" and pass as a plain
    // name.
    std::string value;
    std::vector<std::string> notices;
    const char* errorPart;
  } cases[] = {
      // With ".." the scene kind folder would be <path>/Scene.
      {"room id ..", nullptr, "id", "..", {kConnect}, "the room id '..' is not a plain folder name"},
      {"room id .", nullptr, "id", ".", {kConnect}, "is not a plain folder name"},
      {"empty room id", nullptr, "id", "", {kConnect}, "is not a plain folder name"},
      {"room id with a slash", nullptr, "id", "S42/../..", {kConnect}, "is not a plain folder name"},
      {"room id with a backslash", nullptr, "id", "..\\S42", {kConnect}, "is not a plain folder name"},
      {"room id with a NUL", nullptr, "id", std::string("S4\0", 3), {kConnect}, "is not a plain folder name"},
      {"record id and date both empty", "backgroundVO", "id", "", {}, kPlan},
      {"record id with a backslash", "hostVO", "id", "..\\..\\..", {}, kPlan},
      {"record id ..", "backgroundVO", "id", "..", {}, kPlan},
      {"update date with a slash", "hostVO", "updateDate", "2024/../../..", {}, kPlan},
      {"update date with a NUL", "actionEffectVO", "updateDate", std::string("2024\0", 5), {}, kPlan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RuntimeHarness r;
    ASSERT_TRUE(r.Start());
    // What a climbing id would name: the device folder's own files, and
    // another room's folder.
    for (const std::string& keep :
         {r.devicePath() + "/Scene/keep.txt", r.devicePath() + "/StreamingAssets/Scene/keep.txt",
          r.devicePath() + "/StreamingAssets/S42/keep.txt"})
      ASSERT_TRUE(platform::fs::WriteFile(keep, "keep"));
    auto d = r.Descriptor();
    if (c.record) {
      // Tied to the case's name: this one row has to empty two keys while the table holds one.
      // Renaming the row without changing this line would leave the date in place, and the folder
      // name would no longer be empty.
      if (std::string(c.what) == "record id and date both empty") d[c.record]["updateDate"] = "";
      d[c.record][c.key] = c.value;
    } else {
      d[c.key] = c.value;
    }
    r.SetDescriptor(d);
    r.driver().Frame();
    r.Launch();
    ASSERT_TRUE(r.RunUntil([&] { return r.log().ContainsSubstring(c.errorPart); })) << r.log().Joined();
    // Sixty more frames after the error, so that a write or a request that came late would still
    // be caught below.
    r.RunUntil([] { return false; }, 60);
    std::vector<std::string> notices;
    for (auto& args : r.host().CallsOf(runtime::kUnityAppNotice)) notices.push_back(args.at(0));
    EXPECT_EQ(notices, c.notices);
    // Packages planned before a bad record install into their own kind folders.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(r.devicePath())) {
      const std::string file = entry.path().string();
      // A package planned before the bad record may install, so files below the three kind folders
      // are left out of the list. What remains must be exactly the three files placed beforehand.
      const bool inKindFolder =
          std::any_of(std::begin(kAll), std::end(kAll), [&](Package p) { return file.starts_with(r.KindFolder(p)); });
      if (entry.is_regular_file() && !inKindFolder) files.push_back(file);
    }
    // Directory iteration has no fixed order. Sorting puts S42 before Scene, since '4' comes
    // before 'c', which is the order of the expected list.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{r.devicePath() + "/Scene/keep.txt",
                                               r.devicePath() + "/StreamingAssets/S42/keep.txt",
                                               r.devicePath() + "/StreamingAssets/Scene/keep.txt"}));
    for (const auto& file : files) EXPECT_EQ(platform::fs::ReadFile(file), "keep");
    // A bad room id stops everything before the plan, so no package may be requested. For a bad
    // record this does not hold, because packages ahead of it may already be on their way.
    if (!c.record) {
      for (auto& request : r.sim().Requests())
        EXPECT_NE(request.path.rfind(std::string(backend::kResourcePath) + "/unreal/", 0), 0u) << request.path;
    }
    ASSERT_NE(r.loadScene(), nullptr);
    EXPECT_FALSE(r.StudioActive());
    r.ExpectTokenNeverLogged();
  }
}

TEST(LoadingSceneFailures, AFolderOutsidePathStopsThePlanAndTouchesNothingThere) {
  RuntimeHarness r;
  ASSERT_TRUE(r.Start());
  // An old version beside the device folder that a climbing id would name.
  const std::string outside = r.root() + "/precious";
  ASSERT_TRUE(platform::fs::WriteFile(outside + "/keep.txt", "keep"));
  for (const char* key : {"id", "updateDate"}) {
    SCOPED_TRACE(key);
    // The date needs one more step up than the id, five instead of four. It follows the id in the
    // folder name, so the id forms a folder level of its own that has to be left first.
    auto d = r.Descriptor();
    // From <path>/StreamingAssets/S42/Host/ up to the temporary root.
    d["hostVO"][key] = std::string(key) == "id" ? "../../../../precious" : "/../../../../../precious";
    r.SetDescriptor(d);
    r.sim().ClearRequests();
    // Both rounds use one harness, so the log is emptied; otherwise the wait below would be met at
    // once by the first round's error.
    r.log().Clear();
    r.driver().Frame();
    r.Launch();
    ASSERT_TRUE(r.RunUntil([&] { return r.log().ContainsSubstring("qev Exception e :delect file has errer :"); }));
    r.driver().Frames(5);
    EXPECT_EQ(platform::fs::ReadFile(outside + "/keep.txt"), "keep");
    // Exactly one entry may be there: the file placed above, neither deleted nor joined by a new
    // one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), std::filesystem::directory_iterator()), 1);
    // The plan stopped at the presenter: the action effect and steps 5 to 10 were not handled.
    EXPECT_FALSE(r.log().Contains("开始下载动效"));
    EXPECT_FALSE(r.log().Contains("场景类型3D背景"));
    // The folder is rejected before it is stored, so later steps cannot pick it up from the
    // loading scene.
    EXPECT_TRUE(r.loadScene()->Host_Url.empty());
  }
  r.ExpectTokenNeverLogged();
}

}  // namespace
