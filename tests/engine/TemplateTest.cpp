/*
 * Covers templates, stored descriptions of objects that a component setting or an asset bundle
 * supplies and that Instantiate turns into live copies. The fixture registers the component types,
 * loads a scene with a MapMaker and hands that component back, so the tests can instantiate its
 * settings. They check the copy's place, its state on waking and its inner references, the errors
 * for bad settings, and how copies made from a bundle are tracked.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>
#include <tests/support/TempDir.h>

#include <engine/bundle/AssetBundle.h>
#include <engine/core/Engine.h>
#include <engine/core/Fields.h>
#include <engine/core/SceneManager.h>
#include <platform/fs/FileSystem.h>

using namespace engine;

namespace {

class Tile : public Component {
  VSTUDIO_COMPONENT(Tile)
 public:
  void Fields(FieldVisitor& f) override { f.Ref("mark", mark); }
  void Awake() override { positionAtAwake = transform().position(); }
  GameObject* mark = nullptr;
  // A value none of the tests expects, so an Awake that did not run cannot pass for a copy placed
  // at the origin.
  Vec3 positionAtAwake{-1, -1, -1};
};

class MapMaker : public Component {
  VSTUDIO_COMPONENT(MapMaker)
 public:
  // A template setting takes an object node, a path to an object of the scene, or null, which
  // leaves it empty.
  void Fields(FieldVisitor& f) override {
    f("wall", wall);
    f("floor", floor);
    f("player", player);
  }
  Template wall, floor, player;
};

// A wall written inline, a floor kept as an inactive object of the scene
// whose component refers into it, and no player.
constexpr const char* kScene = R"({"objects": [
  {"name": "Maps", "position": [10, 0, 0], "components": [{"type": "MapMaker",
     "wall": {"name": "Wall", "layer": 2, "components": [{"type": "Tile"}]},
     "floor": "Templates/Floor",
     "player": null}]},
  {"name": "Templates", "children": [
     {"name": "Floor", "active": false, "rotation": [0, 90, 0],
      "components": [{"type": "Tile", "mark": "Templates/Floor/Mark"}],
      "children": [{"name": "Mark"}]}]}]})";

class TemplateTest : public ::testing::Test {
 protected:
  // The types must be known before Load is called. Googletest builds a new fixture for each test,
  // so each one has to register them with its own engine.
  void SetUp() override {
    h.engine().registry().Register<Tile>();
    h.engine().registry().Register<MapMaker>();
  }
  // Gives null when the load fails, so callers check the result first. A scene that loads must
  // contain an object named Maps.
  MapMaker* Load(const std::string& scene) {
    h.WriteScene("Map", scene);
    if (!h.engine().scenes().LoadScene("Map")) return nullptr;
    return h.engine().Find("Maps")->GetComponent<MapMaker>();
  }
  testsupport::EngineHarness h;
};

TEST_F(TemplateTest, InlineAndReferencedTemplatesInstantiateAtAWorldPosition) {
  MapMaker* maker = Load(kScene);
  ASSERT_NE(maker, nullptr) << h.log().Joined();
  Transform* maps = &maker->transform();
  EXPECT_EQ(maker->wall.name(), "Wall");
  EXPECT_EQ(maker->floor.name(), "Floor");
  EXPECT_FALSE(maker->player);

  GameObject* wall = h.engine().Instantiate(maker->wall, maps, Vec3(2, 3, 1));
  ASSERT_NE(wall, nullptr) << h.log().Joined();
  EXPECT_EQ(wall->name(), "Wall(Clone)");
  EXPECT_EQ(wall->transform().parent(), maps);
  EXPECT_EQ(wall->transform().position(), Vec3(2, 3, 1));
  // The position passed to Instantiate is in world space. Under a parent at x = 10, the local x
  // becomes 2 - 10 = -8.
  EXPECT_EQ(wall->transform().localPosition(), Vec3(-8, 3, 1));
  EXPECT_EQ(wall->GetComponent<Tile>()->positionAtAwake, Vec3(2, 3, 1));  // placed before it woke
  EXPECT_EQ(wall->layer(), 2);

  GameObject* floor = h.engine().Instantiate(maker->floor, maps, Vec3(0, 1, 1));
  ASSERT_NE(floor, nullptr) << h.log().Joined();
  EXPECT_EQ(floor->name(), "Floor(Clone)");
  EXPECT_TRUE(floor->activeInHierarchy());  // the template's own flag only hides the template
  // No rotation is passed, so the template's own 90 degrees are kept.
  EXPECT_NEAR(floor->transform().localEulerAngles().y, 90, 1e-3f);
  Tile* tile = floor->GetComponent<Tile>();
  EXPECT_EQ(tile->positionAtAwake, Vec3(0, 1, 1));
  ASSERT_NE(tile->mark, nullptr);
  EXPECT_EQ(tile->mark->transform().parent(), &floor->transform());  // its own child, not the template's

  // The object used as the template must still be in the scene and inactive after it has been
  // copied.
  Transform* original = h.engine().Find("Templates")->transform().Find("Floor");
  ASSERT_NE(original, nullptr);
  EXPECT_FALSE(original->gameObject().activeSelf());

  GameObject* second = h.engine().Instantiate(maker->wall);  // templates are reusable
  ASSERT_NE(second, nullptr);
  // Wall has no position in its node and none is passed, so this copy sits at the origin.
  EXPECT_EQ(second->transform().position(), Vec3(0, 0, 0));

  // An empty template makes Instantiate log the reason and return null, so callers must check the
  // result.
  EXPECT_EQ(h.engine().Instantiate(maker->player, maps, Vec3(1, 1, 1)), nullptr);
  EXPECT_TRUE(h.log().ContainsSubstring("the template setting is empty")) << h.log().Joined();
}

TEST_F(TemplateTest, BadTemplateSettingsFailTheScene) {
  struct Case {
    const char* setting;
    const char* error;
  };
  const Case cases[] = {
      {"5", "MapMaker.wall expects an object node or a path to an object."},
      {R"({"position": [0, 0, 0]})", "MapMaker.wall expects an object node with a \"name\"."},
      {R"("Templates/Nothing")", "MapMaker.wall refers to 'Templates/Nothing', which does not exist."},
  };
  for (const Case& c : cases) {
    // The cases share the fixture's engine, so the log is cleared to keep an earlier message from
    // meeting a later check.
    h.log().Clear();
    // The setting is spliced in as raw JSON, which is why a path carries its own quotes. The
    // object Templates exists but has no child, so Templates/Nothing fails at its last part.
    std::string scene = std::string(R"({"objects": [{"name": "Maps", "components": [{"type": "MapMaker", "wall": )") +
                        c.setting + R"(}]}, {"name": "Templates"}]})";
    EXPECT_EQ(Load(scene), nullptr) << c.setting;
    EXPECT_TRUE(h.log().ContainsSubstring(c.error)) << h.log().Joined();
  }
}

TEST_F(TemplateTest, BundleTemplatesAreTrackedAndOutliveTheBundle) {
  testsupport::TempDir dir;
  std::string path = dir.File("tiles.bundle");
  ASSERT_TRUE(
      platform::fs::WriteFile(path, R"({"bundle": "tiles", "assets": [{"name": "Wall", "position": [0, 0, 5]}]})"));
  auto bundle = AssetBundle::LoadFromFile(h.engine(), path);
  ASSERT_NE(bundle, nullptr);
  Template wall = bundle->LoadTemplate("Wall");
  ASSERT_TRUE(wall);
  // An unknown asset name gives an empty template, which tests as false.
  EXPECT_FALSE(bundle->LoadTemplate("Nope"));

  GameObject* tracked = h.engine().Instantiate(wall);
  ASSERT_NE(tracked, nullptr);
  EXPECT_EQ(tracked->transform().position(), Vec3(0, 0, 5));
  EXPECT_EQ(bundle->instances().size(), 1u);
  // Passing true also takes down the objects made from the bundle. The frame run next lets a
  // destruction that was put off finish before Find looks.
  AssetBundle::UnloadAllAssetBundles(h.engine(), true);
  h.driver().Frame();
  EXPECT_EQ(h.engine().Find("Wall(Clone)"), nullptr);

  // The template still works after its bundle was unloaded. The position passed here replaces the
  // asset's own (0, 0, 5).
  GameObject* later = h.engine().Instantiate(wall, nullptr, Vec3(1, 2, 3));
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->transform().position(), Vec3(1, 2, 3));
}

}  // namespace
