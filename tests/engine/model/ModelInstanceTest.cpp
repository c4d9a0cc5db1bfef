/*
 * Puts glTF models into a running engine through bundle templates and a scene file, then checks
 * the resulting objects, skin, morph weights, animations and error lines. The fixture builds a
 * small package in a temporary folder and loads it as a bundle; its Place method instantiates a
 * template from that bundle by name. Tests then find the model's nodes as game objects by path,
 * where an instance's root carries the "(Clone)" suffix. Error lines gather in the harness log
 * over a whole test, so the expected counts include those from earlier steps.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>
#include <tests/support/GlbFixture.h>
#include <tests/support/TempDir.h>

#include <engine/anim/Animator.h>
#include <engine/bundle/AssetBundle.h>
#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>
#include <engine/model/ModelMesh.h>
#include <platform/fs/FileSystem.h>

#include <nlohmann/json.hpp>

#include <filesystem>

using namespace engine;

namespace {

// The state names match animations inside presenter.glb. "Escape" climbs two folders from
// pkg/AssetBundles, which lands on the temporary folder's root.
constexpr const char* kBundle = R"({
  "bundle": "host",
  "assets": [
    {"name": "VR_model_1", "layer": "Model", "position": [0, 0, 2], "rotation": [0, 180, 0],
     "components": [{"type": "Animator", "states": ["Speak2", "1"]}, {"type": "Model", "model": "presenter.glb"}]},
    {"name": "Broken", "components": [{"type": "Model", "model": "broken.glb"}], "children": [{"name": "Kept"}]},
    {"name": "Escape", "components": [{"type": "Model", "model": "../../presenter.glb"}]}
  ]})";

class ModelInstanceTest : public ::testing::Test {
 protected:
  // The files must be on disk before the bundle is loaded. A fatal failure here keeps the test
  // body from running, so tests may use the bundle without a null check.
  void SetUp() override {
    auto presenter = platform::fs::ReadFile(std::string(VSTUDIO_TEST_ART) + "/models/presenter.glb");
    ASSERT_TRUE(presenter);
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("pkg/AssetBundles/presenter.glb"), *presenter));
    // A readable copy sits exactly where "Escape" points, so its error comes from the path leaving
    // the package and not from an absent file.
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("presenter.glb"), *presenter));  // outside the package
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("pkg/AssetBundles/broken.glb"), "glTF but not really"));
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("pkg/AssetBundles/host.unity3d"), kBundle));
    bundle = AssetBundle::LoadFromFile(h.engine(), dir.File("pkg/AssetBundles/host.unity3d"));
    ASSERT_NE(bundle, nullptr);
  }
  // Gives null when the bundle has no such template, so callers assert on the result before using
  // it.
  GameObject* Place(const std::string& asset) {
    const Prefab* p = bundle->LoadAsset(asset);
    return p ? h.engine().Instantiate(*p) : nullptr;
  }
  std::vector<std::string> Errors() { return h.log().Texts(platform::LogLevel::Error); }
  // A missing object is reported with its path and read as the origin, so the test goes on instead
  // of dereferencing null.
  Vec3 At(const std::string& path) {
    GameObject* o = h.engine().Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? o->transform().position() : Vec3(0);
  }

  // Members are destroyed in reverse order: the bundle goes before the engine it was loaded into,
  // and the engine before the folder holding its files.
  testsupport::TempDir dir;
  testsupport::EngineHarness h;
  std::shared_ptr<AssetBundle> bundle;
};

// Every joint on the way is a game object, so a hand's world position shows the effect of the
// whole chain above it.
const std::string kHandL = "VR_model_1(Clone)/Presenter/Hips/Spine/Shoulder_L/UpperArm_L/LowerArm_L/Hand_L";
const std::string kHandR = "VR_model_1(Clone)/Presenter/Hips/Spine/Shoulder_R/UpperArm_R/LowerArm_R/Hand_R";

}  // namespace

TEST_F(ModelInstanceTest, ATemplatePlacesItsModelAndOneThatDoesNotReadLeavesOneErrorLine) {
  GameObject* presenter = Place("VR_model_1");
  GameObject* broken = Place("Broken");
  GameObject* escape = Place("Escape");
  ASSERT_NE(presenter, nullptr);
  ASSERT_NE(broken, nullptr);
  ASSERT_NE(escape, nullptr);

  GameObject* head = h.engine().Find("VR_model_1(Clone)/Presenter/HeadMesh");
  ASSERT_NE(head, nullptr);
  // The template sets a layer on its root only, so the head mesh must have taken it from there.
  EXPECT_EQ(head->layer(), presenter->layer());
  auto* mesh = head->GetComponent<ModelMesh>();
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(mesh->skin(), nullptr);
  EXPECT_EQ(mesh->JointMatrices().size(), 13u);
  // The model stands where its instance does, turned with it: its left hand now at +x.
  EXPECT_GT(At(kHandL).x, 0.1f);
  EXPECT_NEAR(At(kHandL).z, 2, 0.2f);

  // The copy has to be taken before the weight changes, as the shape with the mouth shut is what
  // the later one is compared with.
  const auto closed = mesh->DeformedVertices(0).positions;
  EXPECT_TRUE(mesh->SetMorphWeight("mouthOpen", 1.0f));
  EXPECT_EQ(mesh->MorphWeight("mouthOpen"), 1.0f);
  std::size_t moved = 0;
  for (std::size_t p = 0; p < mesh->primitiveCount(); ++p) {
    const auto open = mesh->DeformedVertices(p).positions;
    const auto shut = p == 0 ? closed : std::vector<Vec3>();
    for (std::size_t i = 0; i < shut.size(); ++i) moved += glm::distance(open[i], shut[i]) > 1e-4f;
  }
  EXPECT_GT(moved, 0u);

  // The broken model and the one outside its package: one line each, naming
  // them; their objects stay.
  EXPECT_NE(h.engine().Find("Broken(Clone)/Kept"), nullptr);
  // "Kept" comes from the template itself, so one child here and none on the other object mean
  // that neither failed model left nodes behind.
  EXPECT_EQ(broken->transform().childCount(), 1);
  EXPECT_EQ(escape->transform().childCount(), 0);
  // The lines come in the order of the Place calls: broken first, then escape.
  auto errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("broken.glb"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("../../presenter.glb"), std::string::npos) << errors[1];

  // An unknown target name returns false and logs a line of its own, the third after the two
  // above.
  EXPECT_FALSE(mesh->SetMorphWeight("smile", 1.0f));
  EXPECT_EQ(Errors().size(), 3u);
}

TEST_F(ModelInstanceTest, TheAnimatorPlaysTheModelsAnimationsOnTheGameClock) {
  GameObject* presenter = Place("VR_model_1");
  ASSERT_NE(presenter, nullptr);
  auto* animator = presenter->GetComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  ASSERT_NE(animator->clip("Speak2"), nullptr);
  ASSERT_NE(animator->clip("1"), nullptr);
  // The template lists only state names; the length shows that the clip came from the model's
  // animation.
  EXPECT_NEAR(animator->clip("Speak2")->length(), 4.0, 1e-3);

  // The first frame lets a setting changed just before take effect; the movement is measured over
  // the second. Only the joint's position counts, so a hand turning in place would not register.
  auto moves = [&](const std::string& joint) {
    h.driver().Frames(1);
    const Vec3 before = At(joint);
    h.driver().Frames(1);
    return glm::distance(before, At(joint)) > 1e-4f;
  };
  ASSERT_TRUE(animator->Play("Speak2"));
  EXPECT_TRUE(moves(kHandL));
  // Each way of holding the animation is undone before the next is tried, so a still hand has a
  // single cause.
  animator->SetEnabled(false);
  EXPECT_FALSE(moves(kHandL));
  animator->SetEnabled(true);
  animator->speed = 0;
  EXPECT_FALSE(moves(kHandL));
  animator->speed = 1;
  h.engine().SetTimeScale(0);
  EXPECT_FALSE(moves(kHandL));
  h.engine().SetTimeScale(1);
  ASSERT_TRUE(animator->Play("1"));
  EXPECT_TRUE(moves(kHandR));
  // A whole pass later the state is where it was: clips loop.
  const Vec3 now = At(kHandR);
  // 2.5 seconds is the length of clip "1", so time t and t + 2.5 fall on the same point of the
  // loop.
  h.driver().Seconds(2.5);
  EXPECT_LT(glm::distance(now, At(kHandR)), 1e-3f);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ModelInstanceTest, ASceneFilePlacesAModelFromTheScenesFolder) {
  auto presenter = platform::fs::ReadFile(std::string(VSTUDIO_TEST_ART) + "/models/presenter.glb");
  ASSERT_TRUE(presenter);
  ASSERT_TRUE(platform::fs::WriteFile(h.assetsDir() + "/scenes/models/presenter.glb", *presenter));
  h.WriteScene("Stage", R"({"name": "Stage", "objects": [
    {"name": "Host", "components": [{"type": "Model", "model": "models/presenter.glb"}]},
    {"name": "Missing", "components": [{"type": "Model", "model": "models/nobody.glb"}]},
    {"name": "Light"}]})");
  ASSERT_TRUE(h.engine().scenes().LoadScene("Stage"));
  // Objects from a scene keep their plain names, without "(Clone)". "Light" is listed after the
  // model that is missing, so finding it shows that loading went on.
  EXPECT_NE(h.engine().Find("Host/Presenter/HeadMesh"), nullptr);
  EXPECT_NE(h.engine().Find("Light"), nullptr);
  auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("models/nobody.glb"), std::string::npos) << errors[0];
}

TEST_F(ModelInstanceTest, EachModelThatDoesNotReadLeavesOneErrorLineNamingItAndTheRestLoads) {
  const testsupport::GlbParts good = testsupport::TexturedTriangle();
  // Works on a copy of the good parts, so each case carries just the one edit made at its JSON
  // pointer.
  auto changed = [&](const char* pointer, nlohmann::json value) {
    testsupport::GlbParts p = good;
    p.document[nlohmann::json::json_pointer(pointer)] = std::move(value);
    return testsupport::Glb(p);
  };
  const std::string whole = testsupport::Glb(good);
  struct Case {
    const char* file;
    std::string bytes;
    bool reads;
  };
  // The fixture has accessors 0 to 2, so index accessor 9 does not exist. The picture missing.png
  // is never written by this test.
  const Case cases[] = {
      {"triangle.glb", whole, true},
      {"truncated.glb", whole.substr(0, whole.size() - 40), false},
      {"no-accessor.glb", changed("/meshes/0/primitives/0/indices", 9), false},
      {"past-view.glb", changed("/accessors/2/count", 4), false},
      {"missing-texture.glb", changed("/images/0", {{"uri", "missing.png"}}), false},
      {"no-texture.glb", changed("/materials/0/pbrMetallicRoughness/baseColorTexture/index", 3), false},
  };
  nlohmann::json assets = nlohmann::json::array();
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::fs::WriteFile(dir.File(std::string("pkg/AssetBundles/") + c.file), c.bytes));
    // The extra braces make "components" and "children" arrays holding one object; with one pair
    // fewer, "children" would become an object.
    assets.push_back({{"name", c.file},
                      {"components", {{{"type", "Model"}, {"model", c.file}}}},
                      {"children", {{{"name", "Kept"}}}}});
  }
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("pkg/AssetBundles/cases.unity3d"),
                                      nlohmann::json{{"bundle", "cases"}, {"assets", assets}}.dump()));
  auto cased = AssetBundle::LoadFromFile(h.engine(), dir.File("pkg/AssetBundles/cases.unity3d"));
  ASSERT_NE(cased, nullptr);
  for (const Case& c : cases) {
    const Prefab* p = cased->LoadAsset(c.file);
    ASSERT_NE(p, nullptr) << c.file;
    h.engine().Instantiate(*p);
  }
  ASSERT_NE(Place("VR_model_1"), nullptr);
  h.driver().Frames(1);

  const auto errors = Errors();
  // Walks the log in step with the cases: an unreadable one uses up one line, a readable one none.
  // Five unreadable cases leave it at 5, and the final comparison then rules out extra lines.
  std::size_t line = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string root = std::string(c.file) + "(Clone)";
    EXPECT_NE(h.engine().Find(root + "/Kept"), nullptr);
    EXPECT_EQ(h.engine().Find(root + "/Tri") != nullptr, c.reads);
    if (c.reads) continue;
    ASSERT_LT(line, errors.size());
    // The index has already moved on when the message is built, so line - 1 names the line just
    // checked.
    EXPECT_NE(errors[line++].find(c.file), std::string::npos) << errors[line - 1];
  }
  EXPECT_EQ(errors.size(), line) << h.log().Joined();
  EXPECT_NE(h.engine().Find("VR_model_1(Clone)/Presenter/HeadMesh"), nullptr);
}

// Instances ask where their template's file is each time; the answer is kept
// only until another bundle is read, as a package installed again is.
TEST_F(ModelInstanceTest, ATemplateWhoseFileCameBackFindsItsModelOnceABundleIsRead) {
  const std::string file = dir.File("pkg/AssetBundles/host.unity3d");
  // The bundle was loaded in SetUp, so its templates can still be instantiated; presenter.glb
  // stays in place too. Only the file that tells where the template came from is gone.
  ASSERT_TRUE(std::filesystem::remove(file));
  GameObject* first = Place("VR_model_1");
  GameObject* second = Place("VR_model_1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(h.engine().Find("VR_model_1(Clone)/Presenter/HeadMesh"), nullptr);

  // Putting the file back is followed by loading an unrelated, empty bundle, because that load is
  // what makes the engine look for the file again.
  ASSERT_TRUE(platform::fs::WriteFile(file, kBundle));
  ASSERT_TRUE(
      platform::fs::WriteFile(dir.File("pkg/AssetBundles/other.unity3d"), R"({"bundle": "other", "assets": []})"));
  ASSERT_NE(AssetBundle::LoadFromFile(h.engine(), dir.File("pkg/AssetBundles/other.unity3d")), nullptr);
  // The old instances have the same path as the next one, so they must be gone at once for Find to
  // be able to reach only the new model.
  h.engine().DestroyImmediate(first);
  h.engine().DestroyImmediate(second);
  ASSERT_NE(Place("VR_model_1"), nullptr);
  EXPECT_NE(h.engine().Find("VR_model_1(Clone)/Presenter/HeadMesh"), nullptr);
}
