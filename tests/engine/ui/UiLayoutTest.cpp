/*
 * Checks that the layout pass redoes just the rectangles a change can reach, and that the outcome
 * matches a forced pass over everything. The tests change the scene, run a frame and compare the
 * layout's running counter before and after. Corners then records the rectangles, LayoutNow lays
 * out the scene afresh, and a second record must equal the first. SetUp runs two frames beforehand
 * so that the first layout is over before a test starts counting.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>
#include <engine/ui/TextMeasure.h>
#include <engine/ui/Ui.h>
#include <engine/ui/UiLayout.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Row stretches over Panel, which stretches over the canvas; Label sits on
// Row's right edge and fits its text; Side is a subtree nothing below changes.
constexpr const char* kScene = R"({"name": "Layout", "objects": [
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-40, -40]}, "children": [
      {"name": "Row", "rect": {"anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "sizeDelta": [-20, 50]}, "children": [
        {"name": "Label", "rect": {"anchorMin": [1, 0.5], "anchorMax": [1, 0.5], "pivot": [1, 0.5], "sizeDelta": [10, 30]},
         "components": [{"type": "Text", "text": "ab", "fontSize": 20}, {"type": "ContentSizeFitter"}],
         "children": [{"name": "Badge", "rect": {"anchorMin": [0, 1], "anchorMax": [0, 1], "sizeDelta": [8, 8]}}]}]}]},
    {"name": "Side", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "sizeDelta": [100, 100]}, "children": [
      {"name": "SideA", "rect": {}}, {"name": "SideB", "rect": {}}]}
  ]}]})";

// Every object in the scene, eight in all. A name added to the scene must be added here too, or
// Corners will not compare it.
const char* const kAll[] = {"Canvas", "Panel", "Row", "Label", "Badge", "Side", "SideA", "SideB"};

class UiLayoutTest : public ::testing::Test {
 public:
  void SetUp() override {
    h.engine().SetScreenSize(1000, 600);
    h.engine().System<TextMeasure>().SetFont({"", false});  // fixed metrics
    h.WriteScene("Layout", kScene);
    ASSERT_TRUE(h.engine().scenes().LoadScene("Layout")) << h.log().Joined();
    h.driver().Frames(2);
  }
  // Dereferences what Find returns, so the name must belong to an object that Find reaches at that
  // moment and that has a rect.
  RectTransform& Rect(const char* name) { return *h.engine().Find(name)->transform().AsRect(); }
  // The counter runs on through the whole test, so differences between two readings are what the
  // tests compare.
  std::uint64_t LaidOut() { return h.engine().System<UiLayout>().laidOut(); }
  // Every rectangle's world corners, to hold the pass to what a full pass gives.
  std::map<std::string, std::vector<float>> Corners() {
    std::map<std::string, std::vector<float>> out;
    for (const char* n : kAll) {
      GameObject* g = h.engine().Find(n);
      // An object that is not found is left out of the map, so two maps are equal just when the
      // same names were found with the same numbers.
      if (!g) continue;
      auto r = g->transform().AsRect()->WorldRect();
      out[n] = {r.x, r.y, r.width, r.height};
    }
    return out;
  }
  testsupport::EngineHarness h;
};

}  // namespace

TEST_F(UiLayoutTest, AnUntouchedFrameLaysOutNothing) {
  const std::uint64_t before = LaidOut();
  h.driver().Frames(3);
  EXPECT_EQ(LaidOut(), before);
  // Moving an element is no layout either: its children are relative to it.
  Rect("Row").SetAnchoredPosition({5, 7});
  // Label hangs below Row and Badge below Label, so both moves carry children along without a new
  // layout.
  Rect("Label").Translate({3, 0, 0});
  h.driver().Frame();
  EXPECT_EQ(LaidOut(), before);
}

// Each change lays out exactly the subtree that depends on it, and leaves
// every rectangle where a forced pass over everything puts it.
TEST_F(UiLayoutTest, AChangeLaysOutOnlyWhatDependsOnIt) {
  struct Case {
    const char* what;
    std::function<void(UiLayoutTest&)> change;
    std::uint64_t laidOut;
  };
  // The cases run in order on one scene, each on top of the changes before it. A count is the
  // changed element plus its descendants: resizing Row gives Row, Label and Badge, so 3, while the
  // fitted Label gives itself and Badge, so 2. A new screen size reaches the canvas and therefore
  // all 8.
  const std::vector<Case> cases = {
      {"size of a middle rectangle",
       [](UiLayoutTest& t) {
         t.Rect("Row").SetSizeDelta({-60, 50});
       },
       3},
      {"anchor of a deep child",
       [](UiLayoutTest& t) {
         t.Rect("Badge").SetAnchorMin({0.5f, 1});
       },
       1},
      {"pivot of the fitted label",
       [](UiLayoutTest& t) {
         t.Rect("Label").SetPivot({0, 0.5f});
       },
       2},
      {"text of the fitted label",
       [](UiLayoutTest& t) { t.h.engine().Find("Label")->GetComponent<Text>()->SetText("abcdef"); }, 2},
      {"font size written directly",
       [](UiLayoutTest& t) { t.h.engine().Find("Label")->GetComponent<Text>()->fontSize = 30; }, 2},
      {"a new parent", [](UiLayoutTest& t) { t.Rect("Badge").SetParent(&t.Rect("SideA"), false); }, 1},
      {"the screen", [](UiLayoutTest& t) { t.h.engine().SetScreenSize(800, 500); }, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Read afresh for each case, since the forced pass of the case before may have moved the
    // counter.
    const std::uint64_t before = LaidOut();
    c.change(*this);
    h.driver().Frame();
    EXPECT_EQ(LaidOut() - before, c.laidOut);
    const auto incremental = Corners();
    LayoutNow(h.engine());
    EXPECT_EQ(Corners(), incremental);
    // Taken after the forced pass, so the next frame shows whether any element is still marked as
    // changed.
    const std::uint64_t settled = LaidOut();
    h.driver().Frame();
    EXPECT_EQ(LaidOut(), settled);
  }
}

TEST_F(UiLayoutTest, ChangesWhileInactiveAreLaidOutOnActivation) {
  // Both pointers are fetched while Row is active, so the test does not rely on Find reaching
  // inactive objects.
  GameObject* row = h.engine().Find("Row");
  auto* label = h.engine().Find("Label")->GetComponent<Text>();
  row->SetActive(false);
  label->SetText("abcdefgh");
  // Row stretches over Panel, so this change concerns Row too, but an inactive Row has to wait for
  // it.
  Rect("Panel").SetSizeDelta({-100, -40});
  std::uint64_t before = LaidOut();
  h.driver().Frame();
  EXPECT_EQ(LaidOut() - before, 1u);  // Panel only: Row and below wait
  h.driver().Frame();
  // Read again so that Panel's layout does not count towards the activation.
  before = LaidOut();
  row->SetActive(true);
  h.driver().Frame();
  EXPECT_EQ(LaidOut() - before, 3u);  // Row, Label, Badge
  // The fitter has to use the text set while Row was inactive, not the width of 10 from the scene.
  EXPECT_FLOAT_EQ(Rect("Label").rect().width, label->preferredWidth());
  const auto incremental = Corners();
  LayoutNow(h.engine());
  EXPECT_EQ(Corners(), incremental);
}

TEST_F(UiLayoutTest, NewElementsAreLaidOutOnceUnderTheirParent) {
  ASSERT_NE(h.engine().CreateObject("Bubble", &Rect("Side"), true), nullptr);
  const std::uint64_t before = LaidOut();
  h.driver().Frame();
  // Just Bubble is laid out; Side and its other children keep their rectangles.
  EXPECT_EQ(LaidOut() - before, 1u);
  h.driver().Frame();
  // Still measured from the same start, so a total of 1 means the second frame added nothing.
  EXPECT_EQ(LaidOut() - before, 1u);
}
