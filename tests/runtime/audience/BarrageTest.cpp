#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/runtime/audience/AudienceStudio.h>

#include <runtime/audience/Comment.h>
#include <runtime/audience/DanMuText.h>

#include <engine/core/Random.h>
#include <engine/core/RectTransform.h>
#include <engine/ui/Ui.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using audiencetest::AudienceStudio;
using testing::ElementsAre;
using testing::IsEmpty;

// The studio without polls: the display side alone.
struct Barrage : AudienceStudio {
  Barrage() {
    prefs[runtime::kBarrage] = "";
    Enter();
    s.driver().Frames(1);
    c = comment();
    if (!c) throw std::runtime_error("no Comment on BarrageManage");
  }
  // World y of the line spawned last.
  float LastY() { return c->msgTextList.back()->transform().position().y; }
  void Press(const char* button) { Get<engine::Button>(button)->Click(); }
  runtime::Comment* c = nullptr;
};

constexpr float kFix = 1080.0f / 30;  // one height unit of the 1080-pixel screen

TEST(Barrage, LanesWalkTheirTablesInBothModesAndFamilies) {
  Barrage b;
  struct Walk {
    const char* what;
    int mode;  // 1 half, 2 full
    bool live;
    int startLane;
    std::vector<int> k;  // height factors in spawn order
    int laneAfter;
  };
  const Walk walks[] = {
      {"half, history", 1, false, 0, {42, 34, 38, 42}, 1},
      {"half, live", 1, true, 1, {32, 36, 40}, 1},
      {"full, history", 2, false, 0, {42, 34, 38, 30, 22, 26, 42}, 2},
      {"full, live", 2, true, 0, {40, 32, 36, 28, 20, 24}, 0},
      // An index left over from full screen starts again at lane 0.
      {"half after full", 1, false, 5, {42, 34}, 2},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.what);
    b.c->barrageCholse = w.mode;
    b.c->isNow = w.live;
    b.c->IsContent = w.startLane;
    for (int k : w.k) {
      b.c->SendMsg("弹幕");
      EXPECT_FLOAT_EQ(b.LastY(), kFix * static_cast<float>(k) - 540) << "K " << k;
      EXPECT_FLOAT_EQ(b.c->msgTextList.back()->transform().position().x, 1920);  // the right edge
    }
    EXPECT_EQ(b.c->IsContent, w.laneAfter);
  }
}

TEST(Barrage, ALineRunsToItsEndReturnsToThePoolAndRunsAgainAtItsNewLane) {
  Barrage b;
  ASSERT_EQ(b.c->objectPool.size(), 12u);
  // One pooled line, so the second comment must reuse the first one's object.
  b.c->objectPool.resize(1);
  engine::GameObject* line = b.c->objectPool.front().get();
  b.c->SendMsg("0123456789");
  auto* rect = static_cast<engine::RectTransform*>(&line->transform());
  EXPECT_EQ(rect->sizeDelta(), engine::Vec2(300, 50));  // 10 units × font size 30
  EXPECT_EQ(line->transform().parent(), &b.e().Find("Canvas")->transform());
  EXPECT_TRUE(b.c->objectPool.empty());
  const float y = line->transform().position().y;
  b.s.driver().Seconds(1);
  EXPECT_FLOAT_EQ(line->transform().position().y, y);
  EXPECT_NEAR(line->transform().localPosition().x, 960 - 300, 1e-3);  // 300 units a second
  // 1560 units from the right edge to local x -600.
  ASSERT_TRUE(b.s.driver().Until([&] { return b.c->msgTextList.empty(); }, 200));
  EXPECT_NEAR(b.e().time().time, 5.2, 0.1);
  EXPECT_FALSE(line->activeSelf());
  EXPECT_EQ(line->transform().parent(), &b.e().Find("Canvas/BarrageManage/Pool")->transform());
  ASSERT_EQ(b.c->objectPool.size(), 1u);

  b.c->SendMsg("再来");
  ASSERT_EQ(b.c->msgTextList.front().get(), line);
  EXPECT_FLOAT_EQ(line->transform().position().y, kFix * 34 - 540);  // lane 1 now
  EXPECT_EQ(line->GetComponent<runtime::DanMuText>()->position,
            engine::Vec3(-600, line->transform().localPosition().y, 0));
  b.s.driver().Seconds(1);
  EXPECT_FLOAT_EQ(line->transform().position().y, kFix * 34 - 540);
  EXPECT_EQ(line->GetComponent<engine::Text>()->text(), "再来");
}

TEST(Barrage, AnEmptyPoolGrowsFromTheTemplate) {
  Barrage b;
  b.c->objectPool.clear();
  b.c->SendMsg("");
  EXPECT_TRUE(b.c->msgTextList.empty());
  b.c->SendMsg("新");
  ASSERT_EQ(b.c->msgTextList.size(), 1u);
  EXPECT_EQ(b.c->msgTextList.front()->name(), "DanMu(Clone)");
  b.c->DeleteAllMsgList();
  EXPECT_EQ(b.c->objectPool.size(), 1u);  // it stays in circulation
}

TEST(Barrage, ModeButtonsCycleTheModesAndShowOneButtonEach) {
  Barrage b;
  const char* kOn = "Canvas/BarrageButtons/BarrageOn";
  const char* kHalf = "Canvas/BarrageButtons/BarrageHalf";
  const char* kFull = "Canvas/BarrageButtons/BarrageFullscreen";
  EXPECT_EQ(b.c->barrageCholse, 1);
  EXPECT_EQ(b.c->quantity_i, 3);
  b.c->SendMsg("a");
  b.c->SendMsg("b");
  struct Step {
    const char* press;
    int mode, quantity;
    const char* visible;
    const char* tip;
  };
  const Step steps[] = {
      {kHalf, 2, 6, kFull, "已开启全屏弹幕模式"},
      {kFull, 0, 6, kOn, "已关闭弹幕模式"},
      {kOn, 1, 3, kHalf, "已开启半屏弹幕模式"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.press);
    b.Press(st.press);
    EXPECT_EQ(b.c->barrageCholse, st.mode);
    EXPECT_EQ(b.c->quantity_i, st.quantity);
    for (const char* button : {kOn, kHalf, kFull}) EXPECT_EQ(b.Active(button), button == st.visible) << button;
    ASSERT_FALSE(b.Tips().empty());
    EXPECT_EQ(b.Tips().back(), st.tip);
    if (st.mode == 0) {
      EXPECT_TRUE(b.c->msgTextList.empty());  // switching off clears the screen
      EXPECT_EQ(b.c->objectPool.size(), 12u);
      b.c->SendMsg("关着");  // dropped, not taken from the pool
      EXPECT_TRUE(b.c->msgTextList.empty());
      EXPECT_EQ(b.c->objectPool.size(), 12u);
    }
  }
}

TEST(Barrage, LineColoursComeFromTheSeededRandomInFourBins) {
  struct Bin {
    int r;
    engine::Color colour;
  };
  const engine::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, yellow{1, 0.9216f, 0.0157f, 1}, white{1, 1, 1, 1};
  const Bin bins[] = {{0, white},  {25, white}, {26, yellow}, {50, yellow},
                      {51, green}, {75, green}, {76, red},    {99, red}};
  for (const Bin& bin : bins) EXPECT_EQ(runtime::Comment::LineColour(bin.r), bin.colour) << bin.r;

  Barrage b;
  engine::Random same(1);  // the test runtime's seed
  for (int i = 0; i < 20; ++i) {
    b.c->SendMsg("色");
    EXPECT_EQ(b.c->msgTextList.back()->GetComponent<engine::Text>()->color,
              runtime::Comment::LineColour(same.Range(0, 100)));
  }
}

TEST(Barrage, TipBubblesOverlapAndEachGoesAfterOneSecond) {
  Barrage b;
  b.c->VrBarrageTips("一");
  b.s.driver().Seconds(0.5);
  b.c->VrBarrageTips("二");
  EXPECT_THAT(b.Tips(), ElementsAre("一", "二"));
  EXPECT_EQ(b.c->lastTip->name(), "BarrageTip(Clone)");
  b.s.driver().Seconds(0.55);
  EXPECT_THAT(b.Tips(), ElementsAre("二"));
  b.s.driver().Seconds(0.5);
  EXPECT_THAT(b.Tips(), IsEmpty());
}

// A bubble whose second is over is shown again for a later tip: as the
// newest under the anchor, where the anchor is now, for its own second.
TEST(Barrage, AShownAgainTipBubbleActsAsANewOne) {
  Barrage b;
  engine::Transform& anchor = b.c->barrageTipsPosition->transform();
  b.c->VrBarrageTips("一");
  engine::GameObject* first = b.c->lastTip.get();
  b.s.driver().Seconds(0.5);
  b.c->VrBarrageTips("二");
  b.s.driver().Seconds(0.55);
  ASSERT_THAT(b.Tips(), ElementsAre("二"));
  anchor.SetPosition(anchor.position() + engine::Vec3(15, -40, 0));
  b.c->VrBarrageTips("三");
  EXPECT_EQ(b.c->lastTip.get(), first);
  EXPECT_THAT(b.Tips(), ElementsAre("二", "三"));
  EXPECT_EQ(first->transform().GetSiblingIndex(), anchor.childCount() - 1);
  EXPECT_EQ(first->transform().position(), anchor.position());
  EXPECT_EQ(first->name(), "BarrageTip(Clone)");
  b.s.driver().Seconds(0.5);
  EXPECT_THAT(b.Tips(), ElementsAre("三"));
  b.s.driver().Seconds(0.45);
  EXPECT_THAT(b.Tips(), ElementsAre("三"));
  b.s.driver().Seconds(0.1);
  EXPECT_THAT(b.Tips(), IsEmpty());
  // A tip a frame, for long: the bubbles under the anchor are those of one second.
  const int before = anchor.childCount();
  for (int i = 0; i < 120; ++i) {
    b.c->VrBarrageTips("评论成功！");
    b.s.driver().Frame();
  }
  EXPECT_LE(anchor.childCount(), before + 21);  // 20 frames of 0.05 s, and one more
}

// A bubble carrying a component of another kind than pictures and texts is
// built for each tip and destroyed after its second, as such a component
// expects; so are the bubbles on screen when the barrage goes.
TEST(Barrage, TipBubblesOfOtherKindsAndThoseLeftByTheBarrageAreDestroyed) {
  {
    Barrage b;
    b.c->VrBarrageTips("平");
    engine::Weak<engine::GameObject> plain = b.c->lastTip;
    b.s.driver().Seconds(1.05);
    ASSERT_TRUE(plain);  // hidden, to be shown again
    auto prefab = std::make_shared<engine::Prefab>(*b.c->tipTemplate.prefab());
    prefab->node["components"].push_back({{"type", "ContentSizeFitter"}});
    b.c->tipTemplate = engine::Template(prefab);
    b.c->VrBarrageTips("一");
    engine::Weak<engine::GameObject> first = b.c->lastTip;
    EXPECT_NE(first.get(), plain.get());
    EXPECT_NE(first->GetComponent<engine::ContentSizeFitter>(), nullptr);
    b.s.driver().Frame();
    EXPECT_FALSE(plain);  // a bubble of the old template is not kept
    b.s.driver().Seconds(1.05);
    EXPECT_FALSE(first);
    b.c->VrBarrageTips("二");
    EXPECT_THAT(b.Tips(), ElementsAre("二"));
  }
  {
    Barrage b;
    b.c->VrBarrageTips("一");
    engine::Weak<engine::GameObject> hidden = b.c->lastTip;
    b.s.driver().Seconds(0.6);
    b.c->VrBarrageTips("二");
    engine::Weak<engine::GameObject> shown = b.c->lastTip;
    b.s.driver().Seconds(0.5);  // "一" hidden, "二" has 0.5 s left
    ASSERT_TRUE(hidden);
    b.e().Destroy(b.c);
    b.s.driver().Frame();
    EXPECT_FALSE(hidden);
    EXPECT_THAT(b.Tips(), ElementsAre("二"));
    b.s.driver().Seconds(0.4);
    EXPECT_THAT(b.Tips(), ElementsAre("二"));
    b.s.driver().Seconds(0.15);
    EXPECT_FALSE(shown);
  }
}

TEST(Barrage, TheWelcomeLineGreetsOnceAndCrossesTheScreen) {
  struct Case {
    const char* userName;  // nullptr: never written
    const char* want;
  };
  const Case cases[] = {{"小明", "欢迎小明进入演示直播间"}, {nullptr, "欢迎进入演示直播间"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    AudienceStudio st;
    st.prefs[runtime::kBarrage] = "";
    if (c.userName) st.prefs[runtime::kUserName] = c.userName;
    st.prefs[runtime::kName] = "演示直播间";
    st.Enter();
    st.s.driver().Frames(1);
    engine::GameObject* tip = st.e().Find("Canvas/SceneTips/WelcomeTip(Clone)");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetComponent<engine::Text>()->text(), c.want);
    EXPECT_EQ(st.s.prefs().GetString(runtime::kUserName), "");
    EXPECT_EQ(st.s.prefs().GetString(runtime::kName), "");
    const engine::Vec3 start = tip->transform().position();
    EXPECT_NEAR(start.y, 1080 - 108 - 30, 1e-3);
    EXPECT_NEAR(start.x, 1920 - 120 * 0.05, 1e-3);  // it moved in its first frame
    st.s.driver().Seconds(10);
    EXPECT_NEAR(tip->transform().position().x, start.x - 1200, 1e-2);
    st.s.driver().Seconds(10);
    EXPECT_EQ(st.e().Find("Canvas/SceneTips/WelcomeTip(Clone)"), nullptr);
  }
}

}  // namespace
