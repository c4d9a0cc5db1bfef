/*
 * Checks the JSON picture of a running scene, from the component that supplies a value to the
 * parsed document. The fixture loads one scene, runs two frames and parses what SceneSnapshot
 * writes; the tests then look entries up by path and type. Gauge stands for a component the
 * snapshot knows only through SnapshotSource. The expected numbers depend on the scene text, the
 * screen size and those two frames, so a change to one of them moves results in several tests. The
 * last test drives SnapshotWriter by itself, without an engine.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>
#include <engine/gui/Gui.h>
#include <engine/media/VideoPlayer.h>
#include <engine/render/Light.h>
#include <engine/render/ParticleSystem.h>
#include <engine/snapshot/SceneSnapshot.h>
#include <engine/snapshot/SnapshotSource.h>
#include <engine/snapshot/SnapshotWriter.h>
#include <engine/ui/TextMeasure.h>
#include <engine/ui/Ui.h>

#include <nlohmann/json.hpp>

#include <limits>

using namespace engine;
using nlohmann::json;

namespace {

// A component of the viewer's kind, showing itself through the interface alone.
class Gauge : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT(Gauge)
 public:
  // The name becomes a top-level key of the snapshot, holding an array with an entry for the
  // gauge.
  const char* SnapshotGroup() const override { return "gauges"; }
  // Only the level is written here; the path and type that Entry searches by are added around it.
  void WriteSnapshot(SnapshotWriter& w) const override { w.Field("level", level); }
  // Gives the snapshot's label list its one entry, with the rectangle expected back unchanged.
  void OnGUI() override { engine().System<Gui>().Label({10, 20, 100, 30}, "fps 60"); }
  int level = 3;
};

// Two canvases: "Front" is drawn over "Back" by its sorting order although it
// comes first; "Hidden" is a disabled canvas, "Off" an inactive object.
constexpr const char* kScene = R"({"name": "Snap", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10],
   "components": [{"type": "Camera", "fieldOfView": 50}, {"type": "Light", "intensity": 2}]},
  {"name": "Front", "rect": {}, "components": [{"type": "Canvas", "sortingOrder": 5}], "children": [
    {"name": "Title", "rect": {"sizeDelta": [200, 40], "anchoredPosition": [10, 0]},
     "components": [{"type": "Text", "text": "你好\n\"x\"", "fontSize": 30, "alignment": "MiddleRight", "color": "#FF0000"}]}]},
  {"name": "Back", "rect": {}, "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "sizeDelta": [0, 100]},
     "components": [{"type": "Image"}], "children": [
      {"name": "Bar", "rect": {}, "components": [{"type": "Slider", "value": 0.25}]},
      {"name": "Off", "active": false, "rect": {}, "components": [{"type": "Text", "text": "never"}]}]},
    {"name": "Press", "rect": {}, "components": [{"type": "Image", "enabled": false}, {"type": "Button"}]}]},
  {"name": "Hidden", "rect": {}, "components": [{"type": "Canvas", "enabled": false}], "children": [
    {"name": "Ghost", "rect": {}, "components": [{"type": "Text", "text": "ghost"}]}]},
  {"name": "Rig", "layer": "Model", "tag": "Player", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
   "components": [{"type": "Gauge"}, {"type": "BoxCollider", "size": [1, 2, 3]}], "children": [
    {"name": "Sparks", "components": [{"type": "ParticleSystem", "burst": 7, "rate": 0}]},
    {"name": "Presenter", "components": [{"type": "Animator", "states": ["idle", "talk"]}]}]}
]})";

// Each test gets a fresh engine with the scene loaded, so a test may switch off a light or drop a
// texture without affecting the next.
class SceneSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected UI rectangles are worked out for this size: the centre is at (640, 360).
    h.engine().SetScreenSize(1280, 720);
    // Must come before the load, because the scene names the Gauge type and the engine has to know
    // it by then.
    h.engine().registry().Register<Gauge>();
    h.engine().System<TextMeasure>().SetFont({"", false});
    h.WriteScene("Snap", kScene);
    ASSERT_TRUE(h.engine().scenes().LoadScene("Snap")) << h.log().Joined();
    // Two frames of 0.1 s give the frame number 2 and the time 0.2 that the header test expects,
    // and give OnGUI a chance to draw its label.
    h.driver().Frames(2);
  }

  // An empty name asks for the whole scene. When nothing is written the test is marked failed and
  // a null json is returned, so the empty optional is never dereferenced.
  json Snapshot(std::string_view object = {}) {
    auto text = h.engine().System<SceneSnapshot>().Write(object);
    EXPECT_TRUE(text.has_value());
    return text ? json::parse(*text) : json();
  }

  // Keeps the order of the list, so comparing the result checks order as well as content.
  static std::vector<std::string> Paths(const json& list) {
    std::vector<std::string> out;
    for (const json& e : list) out.push_back(e["path"].get<std::string>());
    return out;
  }

  // Matches on both path and type, since one object can have several entries, as Back/Press has an
  // Image and a Button. The result refers into the list: with a temporary snapshot it must be read
  // or copied within the same expression.
  static const json& Entry(const json& list, const std::string& path, const std::string& type) {
    for (const json& e : list)
      if (e["path"] == path && e["type"] == type) return e;
    // Static, so the reference returned for a missing entry stays valid after the call.
    static const json none;
    ADD_FAILURE() << "no " << type << " entry for " << path;
    return none;
  }

  testsupport::EngineHarness h;
};

TEST_F(SceneSnapshotTest, HeaderAndActiveObjectsInHierarchyOrder) {
  json s = Snapshot();
  EXPECT_EQ(s["frame"], 2);
  EXPECT_DOUBLE_EQ(s["time"].get<double>(), 0.2);
  EXPECT_EQ(s["timeScale"], 1);
  EXPECT_EQ(s["screen"], json({{"width", 1280}, {"height", 720}}));
  EXPECT_EQ(s["scene"], "Snap");
  // Parents come before their children, depth first. Back/Panel/Off is left out because it is
  // inactive, while Hidden and Ghost stay: only a canvas component is disabled there, and the
  // objects are active.
  EXPECT_EQ(Paths(s["objects"]),
            (std::vector<std::string>{"Main Camera", "Front", "Front/Title", "Back", "Back/Panel", "Back/Panel/Bar",
                                      "Back/Press", "Hidden", "Hidden/Ghost", "Rig", "Rig/Sparks", "Rig/Presenter"}));
  // Counted from 0 in the list above: Main Camera is 0, Back is 3, Hidden is 7 and Rig is 9.
  const json& rig = s["objects"][9];
  EXPECT_EQ(rig["tag"], "Player");
  EXPECT_EQ(rig["layer"], "Model");
  EXPECT_EQ(rig["position"], json({1, 2, 3}));
  // Compared with a tolerance, as an angle worked back from a rotation need not be exactly 90.
  EXPECT_NEAR(rig["rotation"][1].get<double>(), 90, 1e-3);
  EXPECT_EQ(rig["scale"], json({2, 2, 2}));
  EXPECT_EQ(rig["components"], json({"Gauge", "BoxCollider"}));
}

TEST_F(SceneSnapshotTest, UiElementsInDrawingOrderWithScreenRectangles) {
  json s = Snapshot();
  const json& ui = s["ui"];
  // Back's canvas first; the disabled canvas and the inactive object show nothing.
  std::vector<std::string> order;
  // The type is joined to the path because a path alone would not tell the Image on Back/Press
  // from the Button beside it.
  for (const json& e : ui) order.push_back(e["path"].get<std::string>() + ":" + e["type"].get<std::string>());
  // Within a canvas a parent precedes its children, and components on one object keep their order
  // in the scene.
  EXPECT_EQ(order, (std::vector<std::string>{"Back/Panel:Image", "Back/Panel/Bar:Slider", "Back/Press:Image",
                                             "Back/Press:Button", "Front/Title:Text"}));

  // The rectangle below is x, y, width, height: 640 + 10 - 200 / 2 = 550 and 360 - 40 / 2 = 340.
  const json& title = Entry(ui, "Front/Title", "Text");
  EXPECT_EQ(title["kind"], "text");
  EXPECT_EQ(title["text"], "你好\n\"x\"");
  EXPECT_EQ(title["fontSize"], 30);
  EXPECT_EQ(title["alignment"], "MiddleRight");
  EXPECT_EQ(title["color"], json({1, 0, 0, 1}));
  // Centred on the screen, moved 10 to the right: pixels from the bottom-left.
  EXPECT_EQ(title["rect"], json({550, 340, 200, 40}));

  // The anchors span the full width and sizeDelta adds 0, giving 1280. Vertically both anchors and
  // the pivot sit at the bottom edge, so the 100 pixels rise from y = 0.
  EXPECT_EQ(Entry(ui, "Back/Panel", "Image")["rect"], json({0, 0, 1280, 100}));
  EXPECT_EQ(Entry(ui, "Back/Panel/Bar", "Slider")["value"], 0.25);
  // A disabled Image is still listed and says so, unlike the elements of a disabled canvas, which
  // vanish from the list.
  EXPECT_EQ(Entry(ui, "Back/Press", "Image")["enabled"], false);
  EXPECT_EQ(Entry(ui, "Back/Press", "Button")["kind"], "button");
}

TEST_F(SceneSnapshotTest, ComponentsAddTheirOwnGroups) {
  json s = Snapshot();
  EXPECT_EQ(s["camera"]["path"], "Main Camera");
  EXPECT_EQ(s["camera"]["fieldOfView"], 50);
  EXPECT_EQ(s["camera"]["position"], json({0, 1, -10}));
  // The camera has no rotation in the scene, so it looks along positive z.
  EXPECT_EQ(s["camera"]["forward"], json({0, 0, 1}));
  EXPECT_EQ(Entry(s["lights"], "Main Camera", "Light")["intensity"], 2);
  // The burst gives 7 at once, and with a rate of 0 the two frames add none.
  EXPECT_EQ(Entry(s["particles"], "Rig/Sparks", "ParticleSystem")["count"], 7);
  const json& animator = Entry(s["animators"], "Rig/Presenter", "Animator");
  EXPECT_EQ(animator["enabled"], true);
  // Nothing has asked for a state, so the first one in the scene's list is current.
  EXPECT_EQ(animator["layers"][0]["state"], "idle");
  EXPECT_EQ(Entry(s["gauges"], "Rig", "Gauge")["level"], 3);
  const json& box = Entry(s["colliders"], "Rig", "BoxCollider");
  EXPECT_EQ(box["corners"].size(), 8u);
  // The scene has no audio component, yet the key is there as an array, so a reader can loop over
  // it without a check.
  EXPECT_TRUE(s["audio"].is_array());
  // Two frames have run but there is one label: labels do not pile up from frame to frame.
  ASSERT_EQ(s["labels"].size(), 1u);
  EXPECT_EQ(s["labels"][0]["text"], "fps 60");
  EXPECT_EQ(s["labels"][0]["rect"], json({10, 20, 100, 30}));

  auto* video = h.engine().CreateObject("Screen")->AddComponent<VideoPlayer>();
  video->OpenMedia("relative/clip.mp4", true);  // not a location: failed at once
  // No frame runs after OpenMedia, so the failure has to be visible in the component's state as
  // soon as that call returns.
  json withVideo = Snapshot();
  const json& player = Entry(withVideo["video"], "Screen", "VideoPlayer");
  EXPECT_EQ(player["state"], "failed");
  EXPECT_EQ(player["location"], "relative/clip.mp4");
  EXPECT_EQ(player["playing"], false);
  // Nothing was ever decoded, and the missing picture is written as null.
  EXPECT_TRUE(player["picture"].is_null());
  EXPECT_FALSE(player["error"].get<std::string>().empty());

  // A disabled component stays listed, so a light switched off shows as off.
  h.engine().Find("Main Camera")->GetComponent<Light>()->SetEnabled(false);
  EXPECT_EQ(Entry(Snapshot()["lights"], "Main Camera", "Light")["on"], false);
}

TEST_F(SceneSnapshotTest, OneSubtreeOrNoneForAMissingObject) {
  json s = Snapshot("Rig");
  EXPECT_EQ(s["root"], "Rig");
  EXPECT_EQ(Paths(s["objects"]), (std::vector<std::string>{"Rig", "Rig/Sparks", "Rig/Presenter"}));
  // Rig has no UI, and the light and camera belong to Main Camera, so these groups are empty or
  // null for this subtree.
  EXPECT_TRUE(s["ui"].empty());
  EXPECT_TRUE(s["lights"].empty());
  EXPECT_TRUE(s["camera"].is_null());
  // The label is drawn by the Gauge on Rig itself, but it is still left out: labels appear in the
  // whole-scene snapshot and not in this one.
  EXPECT_TRUE(s["labels"].empty());
  EXPECT_EQ(s["particles"].size(), 1u);

  // Below a canvas the subtree keeps its elements, in their order.
  json panel = Snapshot("Back/Panel");
  EXPECT_EQ(Paths(panel["ui"]), (std::vector<std::string>{"Back/Panel", "Back/Panel/Bar"}));

  // Calls Write directly, because the Snapshot helper would count the expected empty result as a
  // failure.
  EXPECT_FALSE(h.engine().System<SceneSnapshot>().Write("Nobody").has_value());
  EXPECT_FALSE(h.engine().System<SceneSnapshot>().Write("Back/Panel/Off").has_value());  // inactive
}

TEST_F(SceneSnapshotTest, TexturesKeepTheirIdWhileTheyLive) {
  auto* image = h.engine().Find("Back/Panel")->GetComponent<Image>();
  // 4 x 2 pixels at 4 bytes each make the 32 bytes.
  auto texture = std::make_shared<Texture2D>(Texture2D{4, 2, std::vector<std::uint8_t>(32, 255)});
  image->sprite = MakeCentredSprite(texture);
  json first = Entry(Snapshot()["ui"], "Back/Panel", "Image")["texture"];
  EXPECT_EQ(first["width"], 4);
  EXPECT_EQ(first["height"], 2);
  long id = first["id"].get<long>();
  EXPECT_GT(id, 0);
  // The id leads back to the very same texture object, not a copy.
  EXPECT_EQ(h.engine().System<SceneSnapshot>().textures().Find(id), texture);
  EXPECT_EQ(Entry(Snapshot()["ui"], "Back/Panel", "Image")["texture"]["id"], id);

  // A new texture, even at the freed one's address, is a new id.
  image->sprite = nullptr;
  // The sprite was dropped one line earlier, so this releases the last owner; in the other order
  // the image would still hold the texture.
  texture.reset();
  // Finding nothing shows that the id table does not keep a texture alive by itself.
  EXPECT_EQ(h.engine().System<SceneSnapshot>().textures().Find(id), nullptr);
  image->sprite = MakeCentredSprite(std::make_shared<Texture2D>(Texture2D{1, 1, {0, 0, 0, 255}}));
  EXPECT_NE(Entry(Snapshot()["ui"], "Back/Panel", "Image")["texture"]["id"], id);
}

TEST(SnapshotWriter, WritesValidJsonForAnyText) {
  SnapshotWriter w;
  w.BeginObject();
  // The length is given because the bytes are not valid text: a, FF, C3, (, b, ED, A0, 80 make 8.
  w.Field("bad", std::string("a\xff\xc3(b\xed\xa0\x80", 8));  // stray byte, cut sequence, surrogate
  w.Field("controls", std::string("\x01\x1b[2J\t\\", 7));
  // JSON has no number for NaN or infinity, so both are expected as null.
  w.Field("nan", std::numeric_limits<float>::quiet_NaN());
  w.Field("inf", std::numeric_limits<double>::infinity());
  w.Field("tenth", 0.1f);
  w.BeginArray("list");
  w.Value(1);
  w.BeginObject();
  w.EndObject();
  w.EndArray();
  w.Texture("none", nullptr);
  w.EndObject();
  json j = json::parse(w.str());
  // Each bad byte becomes its own U+FFFD: one for FF, one for C3, whose next byte does not
  // continue it, and three for the surrogate ED A0 80. The valid "(" after C3 is kept.
  EXPECT_EQ(j["bad"], "a\xEF\xBF\xBD\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(j["controls"], "\x01\x1b[2J\t\\");
  EXPECT_TRUE(j["nan"].is_null());
  EXPECT_TRUE(j["inf"].is_null());
  // Looks at the raw text, since parsing would hide extra digits. Widened to double, 0.1f would
  // print as 0.10000000149; the comma proves that the number ends after 0.1.
  EXPECT_NE(w.str().find("\"tenth\":0.1,"), std::string::npos);
  EXPECT_EQ(j["list"], json::parse("[1, {}]"));
  EXPECT_TRUE(j["none"].is_null());
}

}  // namespace
