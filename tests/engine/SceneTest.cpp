/*
 * Exercises how JSON descriptions become live objects, how loads succeed or fail, and how a
 * component is known by its scene name. Tests write scenes through the harness or build a prefab,
 * hand them to the engine, and read the result from the object tree and the log. Component types
 * must be registered before a load, as the loader looks them up by name. Their Fields methods
 * define which settings a file may use, and reference settings are written as object paths.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/Fields.h>
#include <engine/core/SceneManager.h>
#include <engine/snapshot/SceneSnapshot.h>

#include <nlohmann/json.hpp>

using namespace engine;

namespace {

class Target : public Component {
  VSTUDIO_COMPONENT(Target)
 public:
  static void Bind(Handlers<Target>& h) { h.Add("Hit", &Target::Hit); }
  void Hit() { ++hits; }
  int hits = 0;
};

// Has a setting of each kind the tests load: plain values, a colour, a list of strings, and
// references to an object, a component and a list of objects.
class Settings : public Component {
  VSTUDIO_COMPONENT(Settings)
 public:
  // The error for an unknown key lists the settings in this order, so adding or moving a field
  // changes the text expected in ErrorsNameTheFileAndTheObject.
  void Fields(FieldVisitor& f) override {
    f("title", title);
    f("speed", speed);
    f("count", count);
    f("on", on);
    f("tint", tint);
    f("words", words);
    f.Ref("panel", panel);
    f.Ref("target", target);
    f.Ref("items", items);
  }
  // Records whether the references were already filled in when the component woke, an order that
  // Awake handlers may rely on.
  void Awake() override { awakeSawTarget = target != nullptr; }
  // Leaves an endless routine and a call due in 100 s pending, so that replacing the scene has
  // work to cancel. The background load test counts the routine as 1 before the swap and 0 after
  // it.
  void Start() override {
    StartRoutine(Forever());
    Invoke("Tick", 100);
  }
  static void Bind(Handlers<Settings>& h) { h.Add("Tick", &Settings::Tick); }
  void Tick() {}

  std::string title;
  float speed = 1;
  int count = 0;
  bool on = false;
  Color tint{1, 1, 1, 1};
  std::vector<std::string> words;
  GameObject* panel = nullptr;
  Target* target = nullptr;
  std::vector<GameObject*> items;
  bool awakeSawTarget = false;

 private:
  Routine Forever() {
    for (;;) co_await NextFrame();
  }
};

// References are paths from a root object, as in Canvas/Panel. A component reference such as
// target has the same form: it names the object, and the field's type picks the component on it.
// The layer is given by name, and tint is a hex colour with alpha last.
constexpr const char* kScene = R"({
  "name": "Loading",
  "objects": [
    {"name": "Canvas", "layer": "UI", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1]},
     "children": [
       {"name": "Panel", "active": false, "rect": {"sizeDelta": [200, 50], "anchoredPosition": [10, 20]}},
       {"name": "Hit", "components": [{"type": "Target"}]}
     ]},
    {"name": "Controller", "tag": "GameController", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [{"type": "Settings", "title": "演播室", "speed": 2.5, "count": 3, "on": true,
                     "tint": "#FF000080", "words": ["a", "b"], "panel": "Canvas/Panel",
                     "target": "Canvas/Hit", "items": ["Canvas", "Canvas/Hit"]}]}
  ]})";

// A class whose scene files spell its type differently.
class OrbitRig : public Component {
  // The second argument, not the class name, is what the registry, scene files, log messages,
  // TypeName and snapshots use.
  VSTUDIO_COMPONENT_AS(OrbitRig, "OrbitRigg")
 public:
  static void Bind(Handlers<OrbitRig>& h) { h.Add("Turn", &OrbitRig::Turn); }
  // The key may differ from the member as well: a file writes damper2 to set damper.
  void Fields(FieldVisitor& f) override { f("damper2", damper); }
  void Turn(int degrees) { turned += degrees; }
  float damper = 5;
  int turned = 0;
};

class RigUser : public Component {
  VSTUDIO_COMPONENT(RigUser)
 public:
  // The pointer's type decides what the named object must carry, here an OrbitRig, which the error
  // text calls OrbitRigg.
  void Fields(FieldVisitor& f) override { f.Ref("rig", rig); }
  OrbitRig* rig = nullptr;
};

// Has to run before a scene using these types is loaded; a type that is not registered fails the
// load as unknown.
void Register(Engine& e) {
  e.registry().Register<Target>();
  e.registry().Register<Settings>();
}

}  // namespace

TEST(SceneFormat, BuildsObjectsSettingsAndReferences) {
  testsupport::EngineHarness h;
  Register(h.engine());
  h.WriteScene("Loading", kScene);
  ASSERT_TRUE(h.engine().scenes().LoadScene("Loading"));
  GameObject* ctl = h.engine().Find("Controller");
  ASSERT_NE(ctl, nullptr);
  auto* s = ctl->GetComponent<Settings>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->title, "演播室");
  EXPECT_FLOAT_EQ(s->speed, 2.5f);
  EXPECT_EQ(s->count, 3);
  EXPECT_TRUE(s->on);
  // The last two hex digits, 80, are 128, so alpha is 128 / 255, about 0.502.
  EXPECT_NEAR(s->tint.a, 128 / 255.0f, 1e-6f);
  EXPECT_EQ(s->words, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s->panel->name(), "Panel");
  // Panel is inactive, yet a reference still reaches it.
  EXPECT_FALSE(s->panel->activeSelf());
  EXPECT_EQ(s->target, h.engine().Find("Canvas/Hit")->GetComponent<Target>());
  EXPECT_TRUE(s->awakeSawTarget);
  EXPECT_EQ(s->items.size(), 2u);
  EXPECT_EQ(ctl->tag(), "GameController");
  EXPECT_NEAR(ctl->transform().position().z, 3, 1e-6f);
  EXPECT_NEAR(ctl->transform().eulerAngles().y, 90, 1e-3f);
  EXPECT_EQ(h.engine().Find("Canvas")->layer(), 5);
  // The first argument is an object's name and the second a handler's. The bare name is enough
  // here although the object sits below Canvas.
  EXPECT_EQ(h.engine().SendMessage("Hit", "Hit"), MessageStatus::Delivered);
}

TEST(SceneFormat, ErrorsNameTheFileAndTheObject) {
  struct Case {
    const char* json;
    const char* expect;
  };
  // Many expectations hold just the telling part of a message. The longer ones also pin which keys
  // pass: type and enabled are read by the builder, so they are neither reported nor listed as
  // settings. Of the two unknown keys colour and zeta, the first is named.
  const Case cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
       "object 'A': unknown component type 'Nope'"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Settings", "speed": "fast"}]}]}]})",
       "object 'A/B', Settings.speed expects a number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Settings", "sped": 1}]}]})", "has no setting 'sped'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Settings", "panel": "A/Missing"}]}]})",
       "Settings.panel refers to 'A/Missing', which does not exist"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Settings", "target": "A"}]}]})",
       "Settings.target refers to 'A', which has no Target"},
      {R"({"objects": [{"name": "A", "position": [1, 2]}]})", "object 'A': position, rotation and scale"},
      {R"({"objects": [{"nome": "A"}]})", "needs a \"name\" string"},
      // The whole message, and keys the builder reads beside the settings.
      {R"({"objects": [{"name": "A", "components": [{"type": "Settings", "enabled": true, "speed": 1, "sped": 1}]}]})",
       "Bad.json: object 'A', Settings has no setting 'sped' (it takes: title, speed, count, on, tint, words, panel, "
       "target, items)."},
      {R"({"objects": [{"name": "A", "components": [{"enabled": true, "type": "Target", "type2": 1}]}]})",
       "object 'A', Target has no setting 'type2' (it takes none)."},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "colour": "red", "zeta": 1}]}]})",
       "Bad.json: object 'A/B' has an unknown key 'colour'."},
      {R"({"objects": [{"name": "A", "tag": 5}]})", "object 'A': \"tag\" must be a string."},
      {R"({"objects": [{"name": "A", "components": [{"enabled": 1, "type": "Target"}]}]})",
       "object 'A': Target.enabled must be true or false."},
      {R"({"objects": [{"name": "A", "components": [{"speed": 1}]}]})",
       "object 'A': every component needs a \"type\" string."},
      {R"({"objects": [{"name": "A", "rect": {"pivot": [1]}}]})", "object 'A': \"rect\" takes anchorMin"},
      {R"({"objects": [)", "is not valid JSON"},
  };
  for (const Case& c : cases) {
    // A new harness for each case keeps the messages of an earlier one out of the log that is
    // searched below.
    testsupport::EngineHarness h;
    Register(h.engine());
    h.WriteScene("Bad", c.json);
    EXPECT_FALSE(h.engine().scenes().LoadScene("Bad")) << c.json;
    EXPECT_TRUE(h.log().ContainsSubstring(c.expect)) << c.expect << "\n" << h.log().Joined();
    EXPECT_TRUE(h.log().ContainsSubstring("Bad.json")) << h.log().Joined();
    // No part of the tree may remain after a failed load, even when the fault lies in a child or
    // in one setting.
    EXPECT_EQ(h.engine().Find("A"), nullptr);
  }
}

TEST(SceneFormat, InstantiateNamesTheCloneAndWakesItAtOnce) {
  testsupport::EngineHarness h;
  Register(h.engine());
  // Paths inside a prefab start with the prefab's own name, although the copy is called
  // VR_model_1(Clone). They are resolved within the copy, so the target of a is the Body below a.
  Prefab p{"VR_model_1", nlohmann::json::parse(R"({"name": "VR_model_1", "position": [0, 1, 0],
      "components": [{"type": "Settings", "target": "VR_model_1/Body"}],
      "children": [{"name": "Body", "components": [{"type": "Target"}]}]})"),
           "host.unity3d"};
  GameObject* a = h.engine().Instantiate(p);
  GameObject* b = h.engine().Instantiate(p);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name(), "VR_model_1(Clone)");
  EXPECT_NE(a, b);
  // No frame has run, so Awake must have been called from within Instantiate, after the references
  // were filled in.
  EXPECT_TRUE(a->GetComponent<Settings>()->awakeSawTarget);
  EXPECT_EQ(a->GetComponent<Settings>()->target, a->transform().Find("Body")->gameObject().GetComponent<Target>());
  EXPECT_NEAR(a->transform().position().y, 1, 1e-6f);
  // Two objects have this name now, and Find gives the one made first.
  EXPECT_EQ(h.engine().Find("VR_model_1(Clone)"), a);
}

TEST(SceneManager, BackgroundLoadHoldsAt90PercentThenReplacesTheOldScene) {
  testsupport::EngineHarness h;
  Register(h.engine());
  h.WriteScene("Loading", kScene);
  h.WriteScene("Studio",
               R"({"name": "Studio", "objects": [{"name": "VRShowText", "components": [{"type": "Target"}]}]})");
  ASSERT_TRUE(h.engine().scenes().LoadScene("Loading"));
  // A frame is run so that Start of Settings gets to begin its routine, which the next check
  // counts.
  h.driver().Frame();
  EXPECT_EQ(h.engine().RoutineCount(), 1u);

  auto op = h.engine().scenes().LoadSceneAsync("Studio");
  // Must be set before frames are driven, or the load could go on to swap the scenes as soon as it
  // is ready.
  op->allowSceneActivation = false;
  ASSERT_TRUE(h.driver().Until([&] { return op->progress() >= 0.9f; }, 1000));
  // Progress stops at 0.9 while activation is held back. Further frames must change nothing: the
  // operation is not done, the old scene stays live and no object of the new one can be found.
  h.driver().Frames(20);
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_NE(h.engine().Find("Controller"), nullptr);
  EXPECT_EQ(h.engine().Find("VRShowText"), nullptr);

  op->allowSceneActivation = true;
  // One frame is enough for the swap: the old objects go together with their routines, and the new
  // scene becomes the active one.
  h.driver().Frame();
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(h.engine().Find("Controller"), nullptr);
  EXPECT_NE(h.engine().Find("VRShowText"), nullptr);
  EXPECT_EQ(h.engine().RoutineCount(), 0u);
  EXPECT_EQ(h.engine().activeScene()->name(), "Studio");
}

TEST(SceneManager, MissingSceneFailsTheLoadAndKeepsTheOldOne) {
  testsupport::EngineHarness h;
  Register(h.engine());
  h.WriteScene("Loading", kScene);
  ASSERT_TRUE(h.engine().scenes().LoadScene("Loading"));
  auto op = h.engine().scenes().LoadSceneAsync("Nowhere");
  // A failed load also counts as done, so code waiting on isDone must check failed before it takes
  // the new scene as loaded.
  ASSERT_TRUE(h.driver().Until([&] { return op->isDone(); }, 1000));
  EXPECT_TRUE(op->failed());
  EXPECT_NE(h.engine().Find("Controller"), nullptr);
  EXPECT_TRUE(h.log().ContainsSubstring("Nowhere"));
}

TEST(SceneFormat, AComponentNamedApartFromItsClassIsKnownByItsSceneNameEverywhere) {
  testsupport::EngineHarness h;
  h.engine().registry().Register<OrbitRig>();
  h.engine().registry().Register<RigUser>();
  EXPECT_TRUE(h.engine().registry().Has("OrbitRigg"));
  EXPECT_FALSE(h.engine().registry().Has("OrbitRig"));

  h.WriteScene("Rig", R"({"name": "Rig", "objects": [
      {"name": "Cam", "components": [{"type": "OrbitRigg", "damper2": 2.5}]},
      {"name": "User", "components": [{"type": "RigUser", "rig": "Cam"}]}]})");
  ASSERT_TRUE(h.engine().scenes().LoadScene("Rig")) << h.log().Joined();
  GameObject* cam = h.engine().Find("Cam");
  auto* rig = cam->GetComponent<OrbitRig>();
  ASSERT_NE(rig, nullptr);
  EXPECT_STREQ(rig->TypeName(), "OrbitRigg");
  EXPECT_FLOAT_EQ(rig->damper, 2.5f);
  EXPECT_EQ(h.engine().Find("User")->GetComponent<RigUser>()->rig, rig);

  EXPECT_EQ(h.engine().SendMessage("Cam", "Turn", 30), MessageStatus::Delivered);
  EXPECT_EQ(rig->turned, 30);
  // A string does not convert to the int that Turn takes, so the call fails with a log entry that
  // uses the scene name.
  h.engine().SendMessage("Cam", "Turn", std::string("left"));
  EXPECT_TRUE(h.log().ContainsSubstring("Failed to call Turn on OrbitRigg of 'Cam'")) << h.log().Joined();

  auto snapshot = h.engine().System<SceneSnapshot>().Write("Cam");
  ASSERT_TRUE(snapshot.has_value());
  // The inner braces make a JSON array of one string: the snapshot lists a component by its name
  // alone, without its settings.
  EXPECT_EQ(nlohmann::json::parse(*snapshot)["objects"][0]["components"], nlohmann::json({"OrbitRigg"}));

  // The class name is not a scene name; a reference names the kind the file must give.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "OrbitRig"}]}]})", "unknown component type 'OrbitRig'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "RigUser", "rig": "A"}]}]})",
       "RigUser.rig refers to 'A', which has no OrbitRigg"},
  };
  // Both cases share one harness and its growing log, which works because the expected texts
  // differ. In the second, A carries a RigUser but no rig, so the path is found and the component
  // is not.
  for (const auto& [json, expect] : bad) {
    h.WriteScene("Bad", json);
    EXPECT_FALSE(h.engine().scenes().LoadScene("Bad")) << json;
    EXPECT_TRUE(h.log().ContainsSubstring(expect)) << expect << "\n" << h.log().Joined();
  }
}
