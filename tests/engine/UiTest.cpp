/*
 * Checks where UI elements end up and how buttons, sliders and text react, by running frames on an
 * engine and reading positions and values back. The first test and the button tests load small
 * JSON scenes, while the others build their objects in code. A scene names component types and
 * click handlers by string, so Exit and Switcher have to be registered before their scene is
 * loaded. Layout runs within a frame, so the layout tests step one first and then check which
 * changes show up without waiting for another.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>
#include <engine/ui/TextMeasure.h>
#include <engine/ui/Ui.h>

using namespace engine;

namespace {

// Records what a Button calls: exits counts the calls without an argument, and shared keeps the
// last number passed.
class Exit : public Component {
  VSTUDIO_COMPONENT(Exit)
 public:
  // The strings are the names that the "method" entries of onClick use, so renaming one means
  // changing kScene and kButtons too.
  static void Bind(Handlers<Exit>& h) {
    h.Add("GetExit", &Exit::GetExit);
    h.Add("Share", &Exit::Share);
  }
  void GetExit() { ++exits; }
  void Share(int n) { shared = n; }
  int exits = 0, shared = 0;
};

// The slider's 3 lies outside its range and Title's width of 10 is narrower than its text, so the
// checks can tell a clamped value and a fitted width from the ones in the file.
constexpr const char* kScene = R"({"name": "Ui", "objects": [
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
    {"name": "Bar", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "sizeDelta": [0, 40], "anchoredPosition": [0, 10]},
     "components": [{"type": "Slider", "value": 3}]},
    {"name": "Title", "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0, 1], "sizeDelta": [10, 30]},
     "components": [{"type": "Text", "text": "ab演播", "fontSize": 20, "alignment": "MiddleLeft"},
                    {"type": "ContentSizeFitter"}]},
    {"name": "Out", "rect": {}, "components": [{"type": "Exit"},
      {"type": "Button", "onClick": [{"target": "Canvas/Out", "method": "GetExit"}, {"target": "Canvas/Out", "method": "Share", "arg": 2}]}]}
  ]}]})";

}  // namespace

TEST(Ui, OverlayRectanglesButtonsSlidersAndFitters) {
  testsupport::EngineHarness h;
  h.engine().SetScreenSize(1920, 1080);
  h.engine().registry().Register<Exit>();
  // The fixed metrics keep the widths below round.
  h.engine().System<TextMeasure>().SetFont({"", false});
  h.WriteScene("Ui", kScene);
  ASSERT_TRUE(h.engine().scenes().LoadScene("Ui")) << h.log().Joined();
  h.driver().Frame();

  // The canvas covers the screen with its origin in the middle, so x is 1920 / 2 = 960.
  auto* canvas = static_cast<RectTransform*>(&h.engine().Find("Canvas")->transform());
  EXPECT_FLOAT_EQ(canvas->position().x, 960);
  EXPECT_FLOAT_EQ(canvas->rect().width, 1920);

  GameObject* bar = h.engine().Find("Canvas/Bar");
  auto* barRect = static_cast<RectTransform*>(&bar->transform());
  // Anchors at 0 and 1 stretch the bar over its parent, and sizeDelta.x is added to that: 1920 +
  // 0.
  EXPECT_FLOAT_EQ(barRect->rect().width, 1920);
  EXPECT_FLOAT_EQ(barRect->position().y, 10);  // bottom edge of the screen plus 10
  auto* slider = bar->GetComponent<Slider>();
  EXPECT_FLOAT_EQ(slider->value(), 1);  // clamped from the file's 3
  slider->SetValue(-2);
  EXPECT_FLOAT_EQ(slider->value(), 0);

  auto* title = h.engine().Find("Title")->GetComponent<Text>();
  EXPECT_EQ(title->alignment, TextAnchor::MiddleLeft);
  EXPECT_FLOAT_EQ(title->preferredWidth(), 2 * 10 + 2 * 20);
  // The fitter replaced the scene's width of 10 with the preferred 60 during the frame.
  EXPECT_FLOAT_EQ(static_cast<RectTransform*>(&title->transform())->rect().width, 60);
  title->SetText("abcd");
  // Fit applies the new width at once, without a frame: four letters of 10 make 40.
  h.engine().Find("Title")->GetComponent<ContentSizeFitter>()->Fit();
  EXPECT_FLOAT_EQ(static_cast<RectTransform*>(&title->transform())->rect().width, 40);
  EXPECT_FLOAT_EQ(title->transform().position().x, 960);  // pivot at its left edge, anchored mid-top

  GameObject* out = h.engine().Find("Out");
  auto* button = out->GetComponent<Button>();
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(out->GetComponent<Exit>()->exits, 1);
  EXPECT_EQ(out->GetComponent<Exit>()->shared, 2);
  // A button that isn't interactable reports false and runs no handler, so exits stays at 1.
  button->interactable = false;
  EXPECT_FALSE(button->Click());
  EXPECT_EQ(out->GetComponent<Exit>()->exits, 1);
}

// Every way of writing a UI element's position must survive the layout pass
// of the next frame, and the anchored position must follow at once.
TEST(Ui, PositionWritesStayThroughLayout) {
  struct Case {
    const char* how;
    void (*write)(Transform& knob, Transform& panel);
    Vec3 world;  // where the knob must stay
  };
  const Case cases[] = {
      {"local position",
       [](Transform& k, Transform&) {
         // The canvas's origin is its centre at (960, 540), so (30, -20) in its space lands at
         // (990, 520).
         k.SetLocalPosition({30, -20, 0});
       },
       {990, 520, 0}},
      {"world position",
       [](Transform& k, Transform&) {
         k.SetPosition({100, 200, 0});
       },
       {100, 200, 0}},
      {"translate in its own frame",
       [](Transform& k, Transform&) {
         k.Translate({5, 7, 0});
       },
       {965, 547, 0}},
      {"translate in the world",
       [](Transform& k, Transform&) {
         k.Translate({-60, 0, 0}, Space::World);
       },
       {900, 540, 0}},
      {"new parent keeping the world position",
       [](Transform& k, Transform& p) { k.SetParent(&p, true); },
       {960, 540, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // A new engine for each case, so that no earlier write carries over.
    testsupport::EngineHarness h;
    h.engine().SetScreenSize(1920, 1080);
    GameObject* canvas = h.engine().CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    // A panel in the lower-left corner, scaled, so that its local space differs from the canvas's.
    auto* panel =
        static_cast<RectTransform*>(&h.engine().CreateObject("Panel", &canvas->transform(), true)->transform());
    // With anchors and pivot at 0 the panel's origin is the canvas's corner plus (40, 50). At
    // scale 2 the knob's world position (960, 540) becomes the local ((960 - 40) / 2, (540 - 50) /
    // 2) = (460, 245) under the panel, so merely keeping the old local position would fail the
    // last case.
    panel->SetAnchorMin({0, 0});
    panel->SetAnchorMax({0, 0});
    panel->SetPivot({0, 0});
    panel->SetAnchoredPosition({40, 50});
    panel->SetLocalScale({2, 2, 1});
    auto* knob = static_cast<RectTransform*>(&h.engine().CreateObject("Knob", &canvas->transform(), true)->transform());
    // Layout has to run before the write: it centres the knob, which is where the expected
    // positions start from.
    h.driver().Frame();
    ASSERT_FLOAT_EQ(knob->position().x, 960);

    c.write(*knob, *panel);
    Vec3 local = knob->localPosition();
    // Read after the write, since the last case has changed the parent.
    auto* ref = static_cast<RectTransform*>(knob->parent());
    Rect pr = ref->rect();
    // The point that anchoredPosition is measured from, in the parent's space: the pivot's share
    // of the way between the anchors. With a parent from -100 to 100, anchors 0 and 1 and a pivot
    // of 0.25 it lies at -100 + 200 * 0.25 = -50.
    Vec2 anchorRef =
        pr.min() + pr.size() * (knob->anchorMin() + (knob->anchorMax() - knob->anchorMin()) * knob->pivot());
    EXPECT_NEAR(knob->anchoredPosition().x, local.x - anchorRef.x, 1e-3f);
    EXPECT_NEAR(knob->anchoredPosition().y, local.y - anchorRef.y, 1e-3f);
    // Layout places the element from its anchors, so a write that had moved the transform alone
    // would be undone here.
    h.driver().Frames(2);
    EXPECT_NEAR(knob->position().x, c.world.x, 1e-3f);
    EXPECT_NEAR(knob->position().y, c.world.y, 1e-3f);
  }
}

TEST(Ui, AnchoredPositionMovesTheElementAtOnce) {
  testsupport::EngineHarness h;
  h.engine().SetScreenSize(800, 600);
  GameObject* canvas = h.engine().CreateObject("Canvas", nullptr, true);
  canvas->AddComponent<Canvas>();
  auto* box = static_cast<RectTransform*>(&h.engine().CreateObject("Box", &canvas->transform(), true)->transform());
  auto* inner = static_cast<RectTransform*>(&h.engine().CreateObject("Inner", box, true)->transform());
  inner->SetAnchorMin({1, 1});
  inner->SetAnchorMax({1, 1});
  h.driver().Frame();
  box->SetAnchoredPosition({-100, 25});
  // The canvas's centre is (400, 300) and no frame has run since the write: 400 - 100 and 300 +
  // 25.
  EXPECT_FLOAT_EQ(box->position().x, 300);
  EXPECT_FLOAT_EQ(box->position().y, 325);
  // A parent's new size moves a child anchored to its corner before any layout pass.
  box->SetSizeDelta({300, 100});
  // The box grows evenly around its centre, so its corner is half of (300, 100) away from (300,
  // 325), at (450, 375).
  EXPECT_FLOAT_EQ(inner->position().x, 300 + 150);
  EXPECT_FLOAT_EQ(inner->position().y, 325 + 50);
  h.driver().Frame();
  EXPECT_FLOAT_EQ(box->position().x, 300);
  EXPECT_FLOAT_EQ(inner->position().y, 375);
}

namespace {

// Counts across scenes: the objects of a scene that a click replaces are gone
// when the test looks.
struct Clicks {
  static inline int go = 0, after = 0;
};

// Go replaces the scene from inside a handler, which destroys the component it runs on, so it
// counts before it loads and keeps the count outside itself.
class Switcher : public Component {
  VSTUDIO_COMPONENT(Switcher)
 public:
  static void Bind(Handlers<Switcher>& h) {
    h.Add("Go", &Switcher::Go);
    h.Add("After", &Switcher::After);
  }
  void Go() {
    ++Clicks::go;
    engine().scenes().LoadScene("Next");
  }
  void After() { ++Clicks::after; }
};

// Target can be destroyed alone while Out keeps a second binding that works. Leave carries two
// Switchers, and its binding to Go is followed by two more, so a click that went on after the
// scene change would show in the counters.
constexpr const char* kButtons = R"({"name": "Menu", "objects": [
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
    {"name": "Target", "rect": {}, "components": [{"type": "Exit"}]},
    {"name": "Out", "rect": {}, "components": [{"type": "Exit"}, {"type": "Switcher"},
      {"type": "Button", "onClick": [{"target": "Canvas/Target", "method": "GetExit"},
                                     {"target": "Canvas/Out", "method": "Share", "arg": 2}]}]},
    {"name": "Leave", "rect": {}, "components": [{"type": "Switcher"}, {"type": "Switcher"},
      {"type": "Button", "onClick": [{"target": "Canvas/Leave", "method": "Go"},
                                     {"target": "Canvas/Leave", "method": "After"},
                                     {"target": "Canvas/Out", "method": "After"}]}]}
  ]}]})";

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.engine().registry().Register<Exit>();
    h.engine().registry().Register<Switcher>();
    h.WriteScene("Menu", kButtons);
    h.WriteScene("Next", R"({"name": "Next", "objects": [{"name": "arrived"}]})");
    ASSERT_TRUE(h.engine().scenes().LoadScene("Menu")) << h.log().Joined();
    h.driver().Frame();
    // The counters are static and would otherwise carry over from one test to the next.
    Clicks::go = Clicks::after = 0;
  }
  testsupport::EngineHarness h;
};

}  // namespace

TEST_F(ButtonTest, AClickOnADestroyedTargetIsLoggedAndTheOtherBindingsStillRun) {
  GameObject* out = h.engine().Find("Out");
  h.engine().Destroy(h.engine().Find("Canvas/Target"));
  // The frame completes the destruction, so the click below meets a target that no longer exists.
  h.driver().Frame();
  EXPECT_TRUE(out->GetComponent<Button>()->Click());
  EXPECT_TRUE(h.log().Contains("Button on 'Out' can't call GetExit: its target 'Canvas/Target' is gone."))
      << h.log().Joined();
  EXPECT_EQ(out->GetComponent<Exit>()->shared, 2);
}

TEST_F(ButtonTest, AHandlerThatReplacesTheSceneEndsTheClick) {
  // The first handler frees the button, its object and the other targets.
  EXPECT_TRUE(h.engine().Find("Leave")->GetComponent<Button>()->Click());
  EXPECT_NE(h.engine().Find("arrived"), nullptr);
  EXPECT_EQ(h.engine().Find("Leave"), nullptr);
  EXPECT_EQ(Clicks::go, 1);  // the second Switcher of the object is gone with it
  EXPECT_EQ(Clicks::after, 0);
  h.driver().Frames(2);
  EXPECT_NE(h.engine().Find("arrived"), nullptr);
}

TEST(Ui, ASliderValueFollowsItsRange) {
  testsupport::EngineHarness h;
  // The cases run in order on this one slider, so each starts from the range and value the one
  // before it left; reordering them would change the expected values.
  auto* slider = h.engine().CreateObject("Slider", nullptr, true)->AddComponent<Slider>();
  slider->SetValue(0.75f);
  struct Case {
    const char* change;
    float min, max, expected;
  };
  const Case cases[] = {
      {"max below the value", 0, 0.5f, 0.5f},      {"range widened again keeps the clamped value", 0, 1, 0.5f},
      {"min above the value", 0.8f, 1, 0.8f},      {"range moved below the value", -3, -2, -2},
      {"range moved above the value", 10, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // The order of the two calls keeps min from passing max on the way. From 0.8..1 to -3..-2,
    // setting max first would give 0.8..-2; lowering min to -3 first avoids that, and the new max
    // then pulls the value from 0.8 to -2.
    if (c.max < slider->minValue()) {
      slider->SetMinValue(c.min);
      slider->SetMaxValue(c.max);
    } else {
      slider->SetMaxValue(c.max);
      slider->SetMinValue(c.min);
    }
    EXPECT_FLOAT_EQ(slider->minValue(), c.min);
    EXPECT_FLOAT_EQ(slider->maxValue(), c.max);
    EXPECT_FLOAT_EQ(slider->value(), c.expected);
  }
}
