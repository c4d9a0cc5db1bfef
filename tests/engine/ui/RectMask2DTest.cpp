#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>
#include <engine/input/GraphicRaycaster.h>
#include <engine/snapshot/SceneSnapshot.h>
#include <engine/ui/RectMask2D.h>

#include <nlohmann/json.hpp>

using namespace engine;
using nlohmann::json;

namespace {

// "Window" (400 x 200 at the bottom-left, a mask, no graphic) holds "Strip",
// a picture 1000 wide that runs out of it, and "Inner" (a second mask,
// 100 x 100 at Window's right end) holds "Dot", partly outside both.
// "Loose" is an unmasked picture.
constexpr const char* kScene = R"({"name": "Masks", "objects": [
  {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
    {"name": "Window", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [400, 200]},
     "components": [{"type": "RectMask2D"}], "children": [
      {"name": "Strip", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [1000, 50]},
       "components": [{"type": "Image"}]},
      {"name": "Inner", "rect": {"anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "sizeDelta": [100, 100]},
       "components": [{"type": "RectMask2D"}], "children": [
        {"name": "Dot", "rect": {"sizeDelta": [80, 160]}, "components": [{"type": "Image"}]}]}]},
    {"name": "Loose", "rect": {"anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "sizeDelta": [10, 10]},
     "components": [{"type": "Image"}]}]}
]})";

class Masks : public ::testing::Test {
 protected:
  void SetUp() override {
    h.engine().SetScreenSize(1280, 720);
    h.WriteScene("Masks", kScene);
    ASSERT_TRUE(h.engine().scenes().LoadScene("Masks")) << h.log().Joined();
    h.driver().Frames(1);
  }
  json Snapshot() { return json::parse(*h.engine().System<SceneSnapshot>().Write()); }
  static const json& Find(const json& list, const std::string& path) {
    for (const json& e : list)
      if (e["path"] == path) return e;
    static const json none;
    ADD_FAILURE() << "no entry for " << path;
    return none;
  }
  std::vector<std::string> HitsAt(Vec2 p) {
    std::vector<std::string> out;
    for (const RaycastResult& r : RaycastGraphics(h.engine(), p)) out.push_back(r.gameObject.get()->name());
    return out;
  }
  testsupport::EngineHarness h;
};

TEST_F(Masks, TheSnapshotGivesEveryElementsRectangleAndWhatTheMasksLeaveOfEachGraphic) {
  json s = Snapshot();
  // Elements without a graphic have their screen rectangle too; objects off every canvas have none.
  EXPECT_EQ(Find(s["objects"], "Canvas")["rect"], json({0, 0, 1280, 720}));
  EXPECT_EQ(Find(s["objects"], "Canvas/Window")["rect"], json({0, 0, 400, 200}));
  EXPECT_EQ(Find(s["objects"], "Canvas/Window/Inner")["rect"], json({350, 0, 100, 100}));

  const json& strip = Find(s["ui"], "Canvas/Window/Strip");
  EXPECT_EQ(strip["rect"], json({0, 0, 1000, 50}));
  EXPECT_EQ(strip["clip"], json({0, 0, 400, 200}));
  const json& dot = Find(s["ui"], "Canvas/Window/Inner/Dot");
  EXPECT_EQ(dot["rect"], json({360, -30, 80, 160}));
  EXPECT_EQ(dot["clip"], json({350, 0, 50, 100}));  // the overlap of both masks
  EXPECT_FALSE(Find(s["ui"], "Canvas/Loose").contains("clip"));

  // A disabled mask clips nothing.
  h.engine().Find("Canvas/Window")->GetComponent<RectMask2D>()->SetEnabled(false);
  json after = Snapshot();
  EXPECT_FALSE(Find(after["ui"], "Canvas/Window/Strip").contains("clip"));
  EXPECT_EQ(Find(after["ui"], "Canvas/Window/Inner/Dot")["clip"], json({350, 0, 100, 100}));
}

TEST_F(Masks, OnlyTheVisiblePartOfAGraphicTakesTouches) {
  EXPECT_EQ(HitsAt({100, 25}), std::vector<std::string>{"Strip"});
  EXPECT_TRUE(HitsAt({700, 25}).empty());  // on the strip, outside its mask
  EXPECT_EQ(HitsAt({390, 80}), std::vector<std::string>{"Dot"});
  EXPECT_TRUE(HitsAt({420, 80}).empty());   // inside the inner mask, outside the outer one
  EXPECT_TRUE(HitsAt({380, 120}).empty());  // inside the outer mask, outside the inner one
  EXPECT_EQ(HitsAt({1275, 715}), std::vector<std::string>{"Loose"});
}

TEST(Intersect, OverlapOrAnEmptyRectangle) {
  struct Case {
    Rect a, b, want;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
      {{0, 0, 10, 10}, {20, 0, 5, 5}, {20, 0, 0, 5}},
      {{0, 0, 10, 10}, {0, 10, 10, 10}, {0, 10, 10, 0}},
  };
  for (const Case& c : cases) {
    Rect r = Intersect(c.a, c.b);
    EXPECT_EQ(r.min(), c.want.min());
    EXPECT_EQ(r.size(), c.want.size());
  }
}

}  // namespace
