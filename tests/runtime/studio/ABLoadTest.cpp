/*
 * Drives the loader through the whole studio scene: each test prepares packages and preferences,
 * enters the studio, then looks at what came out. Preparation has to come first, since the loading
 * is done by the time EnterStudio returns; only one check follows, ten seconds later. Results are
 * read from the info lines in the log, the notices sent to the host and the objects present in the
 * scene. Each case makes its own StudioRuntime, so nothing loaded or logged carries over to the
 * next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <tests/support/StudioRuntime.h>

#include <runtime/bridge/HostMethods.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/SceneNames.h>
#include <runtime/studio/ABLoad.h>

#include <engine/bundle/AssetBundle.h>
#include <engine/core/Engine.h>
#include <platform/fs/FileSystem.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Keeps the first argument of each notice, in the order of the calls; at() throws if one came
// without arguments.
std::vector<std::string> Notices(testsupport::StudioRuntime& s) {
  std::vector<std::string> out;
  for (auto& args : s.host().CallsOf(runtime::kUnityAppNotice)) out.push_back(args.at(0));
  return out;
}

// The info lines of the loader, in order, from the first of them on.
std::vector<std::string> LoaderLines(testsupport::StudioRuntime& s) {
  // A line counts only if it begins with one of these, so a text that appears further inside a
  // line is not picked up. A new kind of loader line must be added here, or the exact lists below
  // will not see it.
  static const char* kPrefixes[] = {"场景地址：", "储存的场景包地址", "场景模型",  "当前场景类型", "人物", "启动成功",
                                    "动效",       "模型存在",         "模型不存在"};
  std::vector<std::string> out;
  for (auto& line : s.log().Texts(platform::LogLevel::Info))
    for (const char* p : kPrefixes)
      if (line.rfind(p, 0) == 0) {
        // Leaving the loop at the first match keeps a line from being listed twice.
        out.push_back(line);
        break;
      }
  return out;
}

// The path must name an object that can be found, since the result of Find is used without a
// check.
engine::Text* TextOf(testsupport::StudioRuntime& s, const char* path) {
  return s.engine().Find(path)->GetComponent<engine::Text>();
}

// The matcher compares the whole list, so it fixes the order too: scene first, then presenter,
// then effect, each with its address before its result.
TEST(ABLoad, AssemblesAThreeDStudioFromItsPackages) {
  testsupport::StudioRuntime s;
  s.InstallAll();
  s.SetStudioType(runtime::kStudioType3D);
  // The packages and the type must be in place before this call, which does all the loading.
  ASSERT_TRUE(s.EnterStudio());

  // All of it happens while the scene comes up, before any frame.
  const std::string scene = s.Folder("studio"), host = s.Folder("host"), action = s.Folder("action");
  EXPECT_THAT(LoaderLines(s),
              ElementsAre("场景地址：" + scene, "场景模型存在", "储存的场景包地址" + scene, "当前场景类型3D",
                          "人物地址：" + host, "人物模型存在", "启动成功", "动效地址：" + action, "动效存在"));
  for (const char* name : {runtime::kStudioModelObject, runtime::kPresenterObject, runtime::kActionEffectObject})
    EXPECT_NE(s.engine().Find(name), nullptr) << name;
  EXPECT_NE(s.engine().Find("VR_scene_4(Clone)/IconHotspot"), nullptr);
  EXPECT_NE(s.engine().Find("VR_scene_4(Clone)/WebHotspot"), nullptr);
  EXPECT_FLOAT_EQ(s.engine().Find(runtime::kPresenterObject)->transform().position().z, 2);  // the template's place
  EXPECT_EQ(TextOf(s, "Canvas/StudioType")->text(), "3D");
  EXPECT_THAT(s.host().CallsOf(runtime::kUnityAndroidStart), ElementsAre(ElementsAre("Unity加载成功")));
  EXPECT_THAT(engine::AssetBundle::AllLoaded(s.engine()), IsEmpty());  // unloaded, objects kept
  EXPECT_THAT(s.log().Texts(platform::LogLevel::Error), IsEmpty());

  // Lets the delayed check run. It finds the model, writes one more line and leaves the host and
  // the tip text alone.
  s.driver().Seconds(10);
  EXPECT_EQ(LoaderLines(s).back(), "模型存在");
  EXPECT_THAT(Notices(s), IsEmpty());
  EXPECT_EQ(TextOf(s, "Canvas/textTips")->text(), "");
}

// Without a scene model nothing is missing at first: presenter and effect load as usual. The check
// ten seconds later does not look at the studio type and reports the absent model even so.
TEST(ABLoad, ATwoDStudioSkipsTheSceneModelAndFailsTheLaterCheck) {
  testsupport::StudioRuntime s;
  s.InstallAll();
  s.SetStudioType(runtime::kStudioType2D);
  ASSERT_TRUE(s.EnterStudio());
  EXPECT_EQ(TextOf(s, "Canvas/StudioType")->text(), "2D");
  EXPECT_EQ(s.engine().Find(runtime::kStudioModelObject), nullptr);
  EXPECT_NE(s.engine().Find(runtime::kPresenterObject), nullptr);
  EXPECT_NE(s.engine().Find(runtime::kActionEffectObject), nullptr);
  EXPECT_FALSE(s.log().ContainsSubstring("场景地址："));

  // Stops just short of ten seconds, so that the single frame further down is the one that sets
  // the check off.
  s.driver().Seconds(9.9);
  EXPECT_THAT(Notices(s), IsEmpty());
  EXPECT_EQ(TextOf(s, "Canvas/textTips")->text(), "");
  s.driver().Frame();  // 10 s
  EXPECT_THAT(Notices(s), ElementsAre("模型不存在"));
  EXPECT_TRUE(s.log().Contains("模型不存在"));
  EXPECT_EQ(TextOf(s, "Canvas/textTips")->text(), "资源加载出错");
  s.driver().Seconds(20);
  EXPECT_EQ(Notices(s).size(), 1u);  // checked once only
}

// The text is compared as a whole. "3D" alone, a trailing blank and an empty type all fall back to
// the 2D label.
TEST(ABLoad, ShowsThreeDOnlyForTheExactStudioType) {
  const std::pair<const char*, const char*> cases[] = {
      {"3D背景", "3D"}, {"2D背景", "2D"}, {"", "2D"}, {"3D", "2D"}, {"3D背景 ", "2D"}};
  for (auto [type, shown] : cases) {
    SCOPED_TRACE(type);
    testsupport::StudioRuntime s;
    s.SetStudioType(type);
    ASSERT_TRUE(s.EnterStudio());
    EXPECT_EQ(TextOf(s, "Canvas/StudioType")->text(), shown);
    EXPECT_TRUE(s.log().Contains(std::string("当前场景类型") + shown));
  }
}

// Shows that one package's failure does not stop the others: after a bad scene bundle, for
// example, the presenter and the effect still load. A missing scene model or presenter reaches the
// host as a notice, a missing effect only the log.
TEST(ABLoad, ReportsMissingFoldersAndBadBundles) {
  struct Case {
    const char* what;
    std::function<void(testsupport::StudioRuntime&)> prepare;
    std::vector<std::string> notices;
    std::vector<std::string> lines;  // info lines that must be there
    const char* error;               // part of an error line, or nullptr
  };
  auto damage = [](const char* kind, const char* file, const char* content) {
    // The copied pointers stay valid because the callers pass string literals. Installing comes
    // first, so the bad content replaces one good file. A failed assertion in here leaves the
    // lambda only, not the test.
    return [=](testsupport::StudioRuntime& s) {
      s.InstallAll();
      ASSERT_TRUE(platform::fs::WriteFile(s.Folder(kind) + "/AssetBundles/" + file, content));
    };
  };
  // In the first case no folder was stored, so the folder part is empty and the path in the error
  // begins with "/AssetBundles".
  const Case cases[] = {
      {"folder keys never written",
       [](testsupport::StudioRuntime&) {},
       {"场景模型不存在", "人物模型不存在"},
       {"场景地址：", "人物地址：", "人物模型不存在", "动效地址：", "动效不存在"},
       "Unable to open asset bundle '/AssetBundles/studio.unity3d'"},
      {"damaged presenter bundle",
       damage("host", "host.unity3d", "\x1f\x8b not a bundle"),
       {"人物模型不存在"},
       {"场景模型存在", "人物模型不存在", "动效存在"},
       "/AssetBundles/host.unity3d': it is damaged"},
      {"scene bundle without its model",
       damage("studio", "studio.unity3d", R"({"bundle": "studio", "assets": [{"name": "VR_scene_5"}]})"),
       {"场景模型不存在"},
       {"人物模型存在", "动效存在"},
       "has no asset named 'VR_scene_4'"},
      {"effect package missing (no notice)",
       [](testsupport::StudioRuntime& s) {
         // Installs two packages one by one and only writes the folder of the third, so the loader
         // has an address but finds no file there.
         s.Install("studio");
         s.Install("host");
         s.prefs().SetString(runtime::ActionUrlKey(testsupport::StudioRuntime::kStudioId), s.Folder("action"));
       },
       {},
       {"场景模型存在", "人物模型存在", "动效不存在"},
       "the file is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::StudioRuntime s;
    s.SetStudioType(runtime::kStudioType3D);
    c.prepare(s);
    ASSERT_TRUE(s.EnterStudio());
    // Compared exactly, so a surplus notice fails as well; the log lines need only be among the
    // others.
    EXPECT_EQ(Notices(s), c.notices);
    for (auto& line : c.lines) EXPECT_TRUE(s.log().ContainsSubstring(line)) << line << "\n" << s.log().Joined();
    if (c.error) {
      EXPECT_TRUE(s.log().ContainsSubstring(c.error)) << s.log().Joined();
    }
  }
}

// The bundle written here can be opened but holds no assets, so the failure comes after it has
// been loaded. That is the state in which a bundle can be left behind.
TEST(ABLoad, ABundleThatFailedStaysLoadedUntilTheNextSuccess) {
  testsupport::StudioRuntime s;
  s.InstallAll();
  ASSERT_TRUE(platform::fs::WriteFile(s.Folder("studio") + "/AssetBundles/studio.unity3d",
                                      R"({"bundle": "studio", "assets": []})"));
  s.SetStudioType(runtime::kStudioType3D);
  ASSERT_TRUE(s.EnterStudio());
  // The presenter's success unloaded everything, the failed studio bundle too.
  EXPECT_THAT(engine::AssetBundle::AllLoaded(s.engine()), IsEmpty());

  // Left alone, the failed bundle stays open.
  s.rt().SendMessage("ABLoad", "VR_Model_url_2", s.Folder("studio"));
  auto loaded = engine::AssetBundle::AllLoaded(s.engine());
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->name(), "studio");
}

TEST(ABLoad, AMissingFolderArgumentIsReported) {
  testsupport::StudioRuntime s;
  ASSERT_TRUE(s.EnterStudio());
  // Drops what entering the studio produced, so the lists below hold only the answers to the three
  // messages.
  s.host().Clear();
  s.log().Clear();
  s.rt().SendMessage("ABLoad", "VR_Model_url_2", std::nullopt);
  s.rt().SendMessage("ABLoad", "VR_Model_url", std::nullopt);
  // The effect differs from the other two: without a folder it logs its empty address and nothing
  // more.
  s.rt().SendMessage("ABLoad", "VR_Particle_url", std::nullopt);
  EXPECT_THAT(Notices(s), ElementsAre("场景模型地址不存在", "人物模型地址不存在"));
  EXPECT_THAT(LoaderLines(s), ElementsAre("场景地址：", "人物地址：", "人物模型地址不存在", "动效地址："));
  EXPECT_THAT(s.log().Texts(platform::LogLevel::Error), IsEmpty());
}

// Other components look these objects up by name, so renaming or removing one in the scene breaks
// them without a compile error.
TEST(StudioScene, HoldsEveryObjectOthersFindByName) {
  testsupport::StudioRuntime s;
  ASSERT_TRUE(s.EnterStudio());
  for (const char* name :
       {runtime::kSpeechTextObject, runtime::kVRShowTextObject, runtime::kMarqueeShowTextObject, runtime::kTVObject,
        "PlayCanvas/ImageRotationChart/RotationChart", runtime::kImageControl1Object, runtime::kAVProVideoObject,
        runtime::kBarrageManageObject, runtime::kFabulousButtonObject, runtime::kU3dAppInteractiveObject, "OutScene",
        "Canvas", "ABLoad"})
    EXPECT_NE(s.engine().Find(name), nullptr) << name;
  EXPECT_NE(s.engine().FindWithTag("MainCamera"), nullptr);
  EXPECT_NE(s.engine().FindObjectOfType<runtime::ABLoad>(), nullptr);
  // Looked up by the type's name as a string, so the name it is registered under matters too.
  EXPECT_NE(s.engine().Find(runtime::kU3dAppInteractiveObject)->GetComponentByType("U3dAppInteractive"), nullptr);
}

}  // namespace
