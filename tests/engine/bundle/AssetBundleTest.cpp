/*
 * Checks the life of an asset bundle: loading it from a JSON file, making objects from its assets,
 * and unloading it with or without those objects. The fixture writes the bundle's text to a
 * temporary folder and LoadFromFile reads it from there. A failed load or lookup gives null, so
 * the reason is checked through the log. A loaded bundle lists the objects instantiated from its
 * prefabs, and unloading with objects destroys those and leaves others alone. The tests hold
 * bundles through shared handles, which can still be asked after the bundle is unloaded or its
 * engine is gone.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>
#include <tests/support/TempDir.h>

#include <engine/bundle/AssetBundle.h>
#include <engine/core/Engine.h>
#include <engine/core/Fields.h>
#include <platform/fs/FileSystem.h>

using namespace engine;

namespace {

// partner is filled from the path in the bundle file and awake shows that Awake ran, so together
// they tell whether a copy was fully set up.
class Probe : public Component {
  VSTUDIO_COMPONENT(Probe)
 public:
  void Fields(FieldVisitor& f) override { f.Ref("partner", partner); }
  void Awake() override { awake = true; }
  GameObject* partner = nullptr;
  bool awake = false;
};

constexpr const char* kBundle = R"({
  "bundle": "host",
  "assets": [
    {"name": "Presenter", "position": [0, 0, 2],
     "components": [{"type": "Probe", "partner": "Presenter/Head"}],
     "children": [{"name": "Head", "position": [0, 1.6, 0]}]},
    {"name": "Lamp", "position": [1, 3, 0]}
  ]})";

class AssetBundleTest : public ::testing::Test {
 protected:
  void SetUp() override { h.engine().registry().Register<Probe>(); }
  // Returns the path even when writing fails, since EXPECT_TRUE records the failure without ending
  // the test.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir.File(name);
    EXPECT_TRUE(platform::fs::WriteFile(path, text));
    return path;
  }
  // Looks at error lines only, so the same text logged at another level doesn't count.
  bool Errors(const std::string& part) {
    for (auto& line : h.log().Texts(platform::LogLevel::Error))
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  // Declared before h, so the folder is destroyed after the engine that read from it.
  testsupport::TempDir dir;
  testsupport::EngineHarness h;
};

TEST_F(AssetBundleTest, InstancesOfATemplateAreNamedAwakeAndRemembered) {
  auto bundle = AssetBundle::LoadFromFile(h.engine(), Write("host.unity3d", kBundle));
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->name(), "host");
  EXPECT_EQ(bundle->AssetNames(), (std::vector<std::string>{"Presenter", "Lamp"}));

  const Prefab* presenter = bundle->LoadAsset("Presenter");
  ASSERT_NE(presenter, nullptr);
  GameObject* a = h.engine().Instantiate(*presenter);
  GameObject* b = h.engine().Instantiate(*presenter);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->name(), "Presenter(Clone)");
  // Both copies have this name, and the lookup gives the one made first.
  EXPECT_EQ(h.engine().Find("Presenter(Clone)"), a);
  EXPECT_FLOAT_EQ(a->transform().position().z, 2);
  auto* probe = a->GetComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe->awake);
  ASSERT_NE(probe->partner, nullptr);
  EXPECT_EQ(probe->partner->transform().parent(), &a->transform());  // its own child, not the other copy's
  EXPECT_EQ(bundle->instances(), (std::vector<GameObject*>{a, b}));
  EXPECT_EQ(AssetBundle::AllLoaded(h.engine()).size(), 1u);

  // Objects made any other way are not the bundle's.
  h.engine().CreateObject("Presenter(Clone)");
  // The new object has a clone's name but wasn't made from a prefab, so names play no part in the
  // list.
  EXPECT_EQ(bundle->instances().size(), 2u);
}

TEST_F(AssetBundleTest, MissingOrDamagedFilesGiveNothingAndAnError) {
  struct Case {
    const char* what;
    const char* content;  // nullptr: no file at all
    const char* error;
  };
  // Text that isn't valid JSON is reported as damaged. Text that parses but lacks the bundle's
  // name, the asset list or an asset's name gets the message about what the file needs.
  const Case cases[] = {
      {"missing", nullptr, "the file is missing or cannot be read"},
      {"not json", "PK\x03\x04 binary bundle", "it is damaged"},
      {"cut short", R"({"bundle": "host", "assets": [{"name": "Presenter")", "it is damaged"},
      {"no assets", R"({"bundle": "host"})", "it needs {\"bundle\": name"},
      {"no bundle name", R"({"assets": []})", "it needs {\"bundle\": name"},
      {"nameless asset", R"({"bundle": "host", "assets": [{"position": [0, 0, 0]}]})", "it needs {\"bundle\": name"},
      {"not an object", R"(["host"])", "it needs {\"bundle\": name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this an error from the case before could satisfy the checks.
    h.log().Clear();
    std::string path = c.content ? Write("b.unity3d", c.content) : dir.File("absent/host.unity3d");
    EXPECT_EQ(AssetBundle::LoadFromFile(h.engine(), path), nullptr);
    EXPECT_TRUE(Errors("Unable to open asset bundle '" + path + "': ")) << h.log().Joined();
    EXPECT_TRUE(Errors(c.error)) << h.log().Joined();
  }
  // A failed load must not leave an entry among the loaded bundles.
  EXPECT_TRUE(AssetBundle::AllLoaded(h.engine()).empty());
  // A folder path is not a bundle either.
  EXPECT_EQ(AssetBundle::LoadFromFile(h.engine(), dir.Path()), nullptr);
}

TEST_F(AssetBundleTest, AMissingAssetGivesNothingAndAnError) {
  auto bundle = AssetBundle::LoadFromFile(h.engine(), Write("host.unity3d", kBundle));
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAsset("presenter"), nullptr);  // names are exact
  EXPECT_TRUE(Errors("Asset bundle 'host'")) << h.log().Joined();
  EXPECT_TRUE(Errors("has no asset named 'presenter'"));
}

TEST_F(AssetBundleTest, UnloadingAllKeepsOrDestroysTheInstances) {
  // Both rounds use the same engine, so what the first leaves behind has to be cleared at its end,
  // or the lookups of the second would find it.
  for (bool withObjects : {false, true}) {
    SCOPED_TRACE(withObjects ? "with objects" : "keeping objects");
    auto host = AssetBundle::LoadFromFile(h.engine(), Write("host.unity3d", kBundle));
    auto lamp = AssetBundle::LoadFromFile(h.engine(),
                                          Write("lamp.unity3d", R"({"bundle": "lamp", "assets": [{"name": "Lamp"}]})"));
    ASSERT_TRUE(host && lamp);
    GameObject* presenter = h.engine().Instantiate(*host->LoadAsset("Presenter"));
    GameObject* light = h.engine().Instantiate(*lamp->LoadAsset("Lamp"));
    GameObject* other = h.engine().CreateObject("Stage");
    ASSERT_TRUE(presenter && light);

    AssetBundle::UnloadAllAssetBundles(h.engine(), withObjects);
    EXPECT_TRUE(AssetBundle::AllLoaded(h.engine()).empty());
    // The handles keep the bundle objects alive, but unloading takes effect on them at once,
    // before a frame runs.
    EXPECT_FALSE(host->loaded());
    EXPECT_TRUE(host->instances().empty());
    h.log().Clear();
    EXPECT_EQ(host->LoadAsset("Presenter"), nullptr);
    EXPECT_TRUE(Errors("has been unloaded"));

    // The instances are gone only after the frame, so the lookups come after it.
    h.driver().Frame();
    EXPECT_EQ(h.engine().Find("Presenter(Clone)") != nullptr, !withObjects);
    EXPECT_EQ(h.engine().Find("Lamp(Clone)") != nullptr, !withObjects);
    EXPECT_EQ(h.engine().Find("Stage"), other);

    // Reloading the same file gives a fresh, loaded bundle.
    auto again = AssetBundle::LoadFromFile(h.engine(), host->path());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->LoadAsset("Presenter"), nullptr);
    again->Unload(false);
    // After an unload with objects, presenter and light point to freed objects. The condition
    // compares the pointers without following them, so that round destroys only other, while the
    // first round destroys all three.
    for (GameObject* o : {presenter, light, other})
      if (!withObjects || o == other) h.engine().DestroyImmediate(o);
  }
}

TEST_F(AssetBundleTest, DestroyedInstancesAreForgotten) {
  auto bundle = AssetBundle::LoadFromFile(h.engine(), Write("host.unity3d", kBundle));
  ASSERT_NE(bundle, nullptr);
  GameObject* first = h.engine().Instantiate(*bundle->LoadAsset("Lamp"));
  GameObject* second = h.engine().Instantiate(*bundle->LoadAsset("Lamp"));
  h.engine().Destroy(first);
  h.driver().Frame();
  EXPECT_EQ(bundle->instances(), (std::vector<GameObject*>{second}));
  // Destroying with the bundle must not touch the object that is gone.
  bundle->Unload(true);
  h.driver().Frame();
  EXPECT_EQ(h.engine().Find("Lamp(Clone)"), nullptr);
}

TEST_F(AssetBundleTest, AHandleOutlivingItsEngineIsHarmless) {
  std::shared_ptr<AssetBundle> bundle;
  {
    // This engine ends with the block, while bundle keeps its handle.
    testsupport::EngineHarness other;
    bundle = AssetBundle::LoadFromFile(other.engine(),
                                       Write("lamp.unity3d", R"({"bundle": "lamp", "assets": [{"name": "Lamp"}]})"));
    ASSERT_NE(bundle, nullptr);
    other.engine().Instantiate(*bundle->LoadAsset("Lamp"));
  }
  // Losing the engine counts as being unloaded, so no asset is handed out any more.
  EXPECT_FALSE(bundle->loaded());
  EXPECT_EQ(bundle->LoadAsset("Lamp"), nullptr);
  bundle->Unload(true);
}

}  // namespace
