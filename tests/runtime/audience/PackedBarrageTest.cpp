/*
 * Checks the packed comment layout: lines in the same lane must not run into each other, and
 * waiting comments must be shown, merged or, after too long a wait, dropped and counted. Packed
 * enters a studio with a chosen wait, line cap and screen size; the tests then feed comments
 * through SendMsg and step frames with Run, which gathers overlaps and the texts seen. One test
 * calls the lane arithmetic directly, without a studio.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/runtime/audience/AudienceStudio.h>

#include <runtime/audience/Comment.h>
#include <runtime/audience/LaneRoom.h>

#include <engine/core/RectTransform.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using audiencetest::AudienceStudio;

// The display side alone, with the packed layout.
struct Packed : AudienceStudio {
  explicit Packed(double maxWait = 8, int maxLines = 0, int screenWidth = 1920, int screenHeight = 1080) {
    prefs[runtime::kBarrage] = "";
    // Screen size and layout settings are in place before Enter, so the studio starts with them.
    s.engine().SetScreenSize(screenWidth, screenHeight);
    s.rt().context().config.barrage = runtime::BarrageConfig{true, maxWait, maxLines};
    Enter();
    s.driver().Frames(1);
    c = comment();
    if (!c) throw std::runtime_error("no Comment on BarrageManage");
    // A fixed speed keeps the time a line needs to cross the screen independent of the value set
    // in the scene.
    c->moveSpeed = 400;
  }
  struct Box {
    float left, right, bottom, top;
  };
  std::vector<Box> Boxes() {
    std::vector<Box> out;
    for (auto& w : c->msgTextList) {
      auto* rect = dynamic_cast<engine::RectTransform*>(&w->transform());
      const engine::Vec3 p = rect->position();
      const float left = p.x - rect->pivot().x * rect->sizeDelta().x;
      const float bottom = p.y - rect->pivot().y * rect->sizeDelta().y;
      out.push_back({left, left + rect->sizeDelta().x, bottom, bottom + rect->sizeDelta().y});
    }
    return out;
  }
  // Frames until nothing waits; every frame: no two rectangles overlap, and
  // the texts that ever entered the screen are gathered.
  void Run(int frames, std::set<std::string>* seen, int* overlaps) {
    for (int i = 0; i < frames; ++i) {
      s.driver().Frames(1);
      auto boxes = Boxes();
      // Each pair is looked at once per frame, so a pair that overlaps for ten frames adds ten.
      // The comparisons are strict: lines whose edges just touch, one ending at 500 and the next
      // starting there, do not count.
      for (std::size_t a = 0; a < boxes.size(); ++a)
        for (std::size_t b = a + 1; b < boxes.size(); ++b)
          if (boxes[a].left < boxes[b].right && boxes[b].left < boxes[a].right && boxes[a].bottom < boxes[b].top &&
              boxes[b].bottom < boxes[a].top)
            ++*overlaps;
      for (const auto& t : LineTexts()) seen->insert(t);
    }
  }
  runtime::Comment* c = nullptr;
};

TEST(LaneRoom, ALineEntersOnlyWhereItNeverReachesTheLineAhead) {
  struct Case {
    const char* what;
    runtime::LaneLine ahead;
    float entry, speed;
    bool fits;
  };
  // The second and third cases have the same line ahead and differ only in the newcomer's speed,
  // 100 against 200. The refusal there comes from catching up later, not from a lack of room at
  // the entry. In the last case the line ahead is far off, but at speed 0 anything that moves
  // would reach it.
  const Case cases[] = {
      {"ahead still at the entry", {900, 200, 100, -800}, 1000, 100, false},
      {"ahead clear, same speed", {700, 200, 100, -800}, 1000, 100, true},
      {"clear now, but a faster line catches up", {700, 200, 100, -800}, 1000, 200, false},
      {"a slower line behind never catches up", {700, 200, 200, -800}, 1000, 100, true},
      {"ahead standing still", {100, 200, 0, -800}, 1000, 100, false},
  };
  for (const Case& c : cases) EXPECT_EQ(runtime::FitsBehind(c.ahead, c.entry, c.speed), c.fits) << c.what;
  EXPECT_EQ(runtime::CountedComment(runtime::TrimmedComment("  666 "), 5), "666 ×5");
  // A count of 1 adds no mark, so a comment sent once appears as it was written.
  EXPECT_EQ(runtime::CountedComment("666", 1), "666");
}

TEST(PackedBarrage, ArrivalPatternsNeverOverlapAndLoseNothingWithinTheWait) {
  struct Case {
    const char* what;
    std::function<void(Packed&, std::vector<std::string>&)> arrive;
  };
  const Case cases[] = {
      {"a burst into one lane",
       [](Packed& p, std::vector<std::string>& sent) {
         // The number at the end makes every text different. Equal texts would be merged into one
         // line with a count, and the comparison with what was sent would fail.
         for (int i = 0; i < 12; ++i) sent.push_back("同一条道" + std::to_string(i));
         for (const auto& t : sent) p.c->SendMsg(t);
       }},
      {"long and short lines alternating",
       [](Packed& p, std::vector<std::string>& sent) {
         for (int i = 0; i < 10; ++i) {
           sent.push_back(i % 2 ? "短" + std::to_string(i) : "很长很长很长的一条评论" + std::to_string(i));
           p.c->SendMsg(sent.back());
           p.s.driver().Frames(3);
         }
       }},
      {"all lanes full in full screen",
       [](Packed& p, std::vector<std::string>& sent) {
         p.c->BarrageHalfButton();
         for (int i = 0; i < 24; ++i) sent.push_back("满" + std::to_string(i));
         for (const auto& t : sent) p.c->SendMsg(t);
       }},
      {"a mode switch with lines waiting",
       [](Packed& p, std::vector<std::string>& sent) {
         for (int i = 0; i < 9; ++i) sent.push_back("切换" + std::to_string(i));
         for (const auto& t : sent) p.c->SendMsg(t);
         // Two frames let the first lines enter, so the switch meets moving lines and waiting ones
         // together.
         p.s.driver().Frames(2);
         p.c->BarrageHalfButton();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Packed p(60);
    std::vector<std::string> sent;
    c.arrive(p, sent);
    // Makes sure that the pattern really fills the lanes. If nothing had to wait, the checks below
    // would say nothing about the queue.
    EXPECT_GT(p.c->waitingCount(), 0u);
    std::set<std::string> seen;
    int overlaps = 0;
    p.Run(1200, &seen, &overlaps);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(p.c->waitingCount(), 0u);
    EXPECT_EQ(p.c->droppedCount(), 0);
    // Comparing whole sets catches a comment that was never shown as well as a text that nobody
    // sent.
    EXPECT_EQ(seen, std::set<std::string>(sent.begin(), sent.end()));
  }
}

TEST(PackedBarrage, OnSmallAndPortraitScreensTheLanesFitAndLinesNeverOverlap) {
  struct Case {
    int width, height;
    bool fullScreen;
  };
  const Case cases[] = {{1920, 1080, true}, {720, 1280, false}, {720, 1280, true}, {480, 854, false}, {480, 854, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.fullScreen ? " full" : " half"));
    Packed p(60, 0, c.width, c.height);
    // The studio starts in half screen, so one press of the button leads to full screen.
    if (c.fullScreen) p.c->BarrageHalfButton();
    std::vector<std::string> sent;
    for (int i = 0; i < 18; ++i)
      sent.push_back(i % 3 ? "竖屏" + std::to_string(i) : "竖屏上很长的一条评论" + std::to_string(i));
    for (const auto& t : sent) p.c->SendMsg(t);
    std::set<std::string> seen, lanes;
    int overlaps = 0;
    float lowest = 1e9f, highest = -1e9f;
    // Runs one frame at a time so that the edges of every frame are measured, not just those at
    // the end. Run adds to seen and overlaps, so both keep their totals across the calls.
    for (int i = 0; i < 1200; ++i) {
      p.Run(1, &seen, &overlaps);
      for (const auto& b : p.Boxes()) {
        lowest = std::min(lowest, b.bottom);
        highest = std::max(highest, b.top);
        // Lines in one lane share their bottom edge, so the number of different edges, cut to
        // whole units, is the number of lanes used: 3 in half screen and 6 in full screen.
        lanes.insert(std::to_string(static_cast<int>(b.bottom)));
      }
    }
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(seen, std::set<std::string>(sent.begin(), sent.end()));
    EXPECT_EQ(p.c->droppedCount(), 0);
    EXPECT_EQ(lanes.size(), c.fullScreen ? 6u : 3u);
    EXPECT_GE(lowest, 0) << "every lane on the screen";
    EXPECT_LE(highest, static_cast<float>(c.height));
  }
}

TEST(PackedBarrage, ACommentThatWaitedTooLongIsDroppedAndCounted) {
  Packed p(1);
  for (int i = 0; i < 12; ++i) p.c->SendMsg("等待" + std::to_string(i));
  std::set<std::string> seen;
  int overlaps = 0;
  p.Run(1300, &seen, &overlaps);  // 65 s of frames: the minute's count is logged
  EXPECT_EQ(overlaps, 0);
  EXPECT_GT(p.c->droppedCount(), 0);
  // Each of the twelve comments ends up either shown or dropped, so the two numbers must add up to
  // 12.
  EXPECT_EQ(static_cast<int>(seen.size()) + p.c->droppedCount(), 12);
  EXPECT_TRUE(p.s.log().ContainsSubstring(std::to_string(p.c->droppedCount()) +
                                          " comments waited longer than 1 s for a free lane"));
}

TEST(PackedBarrage, EqualCommentsShowAsOneLineWhoseCountUpdates) {
  Packed p;
  p.c->moveSpeed = 10;  // the line stays on screen
  // The spaces around the text are trimmed before comparing, so the first three count as equal and
  // make "666 ×3".
  for (const char* t : {"666", " 666", "666 ", "别的"}) p.c->SendMsg(t);
  p.s.driver().Frames(2);
  EXPECT_THAT(p.LineTexts(), testing::ElementsAre("666 ×3", "别的"));
  p.c->SendMsg("666");
  p.c->SendMsg("666");
  // No frame has run since the two calls, so SendMsg itself updates the line already on screen: 3
  // + 2 = 5.
  EXPECT_THAT(p.LineTexts(), testing::ElementsAre("666 ×5", "别的"));
  p.s.driver().Seconds(6);  // past the merge time: a new line
  p.c->SendMsg("666");
  p.s.driver().Frames(2);
  // At speed 10 the old line has moved only about 60 units in 6 s and is still there, so the new
  // "666" makes three lines.
  EXPECT_EQ(p.LineTexts().size(), 3u);
  EXPECT_EQ(p.LineTexts().back(), "666");
}

TEST(PackedBarrage, TheLineCapHolds) {
  Packed p(60, 2);
  for (int i = 0; i < 6; ++i) p.c->SendMsg("上限" + std::to_string(i));
  std::set<std::string> seen;
  int overlaps = 0;
  std::size_t most = 0;
  for (int i = 0; i < 1200; ++i) {
    p.Run(1, &seen, &overlaps);
    most = std::max(most, p.c->msgTextList.size());
  }
  // Equality checks both sides: the cap of 2 is reached and is never exceeded in any frame.
  EXPECT_EQ(most, 2u);
  EXPECT_EQ(seen.size(), 6u);
}

}  // namespace
