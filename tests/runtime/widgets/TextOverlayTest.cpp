#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/StudioRuntime.h>
#include <tests/support/TestClock.h>

#include <runtime/common/Messages.h>
#include <runtime/widgets/LatestNewsText.h>
#include <runtime/widgets/VRtext.h>

#include <engine/core/Engine.h>
#include <engine/ui/TextMeasure.h>
#include <engine/ui/Ui.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One text overlay as the studio has it: a panel on a canvas, and inside it a
// text element whose width follows its text, carrying the subtitle or the
// marquee component. The text's anchors sit at the panel's middle, so the
// panel's left edge is at x = -B/2.
class Overlay {
 public:
  enum class Kind { Subtitle, Marquee };

  Overlay(Kind kind, float panelWidth, double frameSeconds = testsupport::kFrameSeconds)
      : s_(std::make_unique<testsupport::StudioRuntime>(frameSeconds)), kind_(kind) {
    engine::Engine& e = s_->engine();
    auto* canvas = e.CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    auto* panelObject = e.CreateObject("Panel", &canvas->transform(), true);
    panel = static_cast<engine::RectTransform*>(&panelObject->transform());
    panel->SetSizeDelta({panelWidth, 60});
    auto* textObject =
        e.CreateObject(kind == Kind::Subtitle ? "VRShowText" : "MarqueeShowText", &panelObject->transform(), true);
    rect = static_cast<engine::RectTransform*>(&textObject->transform());
    rect->SetSizeDelta({0, 60});
    rect->SetPivot({kind == Kind::Subtitle ? 0.5f : 0.0f, 0.5f});
    text = textObject->AddComponent<engine::Text>();
    text->fontSize = 30;
    textObject->AddComponent<engine::ContentSizeFitter>();
    if (kind == Kind::Subtitle)
      subtitle = textObject->AddComponent<runtime::VRtext>(), subtitle->myText = text;
    else
      marquee = textObject->AddComponent<runtime::LatestNewsText>(), marquee->myText = text;
  }

  float Width(const std::string& t) { return s_->engine().System<engine::TextMeasure>().Measure(t, text->fontSize).x; }
  float Step() const {
    return kind_ == Kind::Subtitle ? runtime::VRtext::kScrollStep : runtime::LatestNewsText::kScrollStep;
  }
  // Where a text that fits stands.
  engine::Vec2 FitPosition() const { return kind_ == Kind::Subtitle ? engine::Vec2(0, 0) : engine::Vec2(-B() / 2, 0); }
  float FitPivot() const { return kind_ == Kind::Subtitle ? 0.5f : 0.0f; }
  float B() const { return panel->rect().width; }
  float X() const { return rect->anchoredPosition().x; }
  void Frames(int n) { s_->driver().Frames(n); }
  engine::Engine& engine() { return s_->engine(); }
  testsupport::StudioRuntime& s() { return *s_; }

  engine::RectTransform* panel = nullptr;
  engine::RectTransform* rect = nullptr;
  engine::Text* text = nullptr;
  runtime::VRtext* subtitle = nullptr;
  runtime::LatestNewsText* marquee = nullptr;

 private:
  std::unique_ptr<testsupport::StudioRuntime> s_;
  Kind kind_;
};

constexpr const char* kShort = "短标题";
constexpr const char* kWide = "这是一条比面板宽得多的跑马灯标题，它会一直向左滚动";
constexpr const char* kWider = "另一条同样很宽的标题文字，比面板宽出许多许多许多许多";

class Placement : public testing::TestWithParam<Overlay::Kind> {};

TEST_P(Placement, NarrowEqualAndWideTexts) {
  struct Case {
    const char* name;
    const char* text;
    float panelOver;  // panel width = text width + this
  };
  const Case cases[] = {{"narrower", kShort, 40}, {"equal", kShort, 0}, {"wider", kWide, -100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Overlay probe(GetParam(), 1);
    float w = probe.Width(c.text);
    Overlay o(GetParam(), w + c.panelOver);
    o.text->SetText(c.text);
    o.Frames(1);
    ASSERT_FLOAT_EQ(o.rect->rect().width, w);
    if (c.panelOver >= 0) {
      // Fitting, equality included: it stands still.
      o.Frames(10);
      EXPECT_EQ(o.rect->anchoredPosition(), o.FitPosition());
      EXPECT_FLOAT_EQ(o.rect->pivot().x, o.FitPivot());
    } else {
      // The first wide frame puts the left edge at the panel's and takes the
      // first step; every later frame one step more.
      EXPECT_FLOAT_EQ(o.X(), -o.B() / 2 - o.Step());
      EXPECT_FLOAT_EQ(o.rect->pivot().x, 0);
      o.Frames(9);
      EXPECT_NEAR(o.X(), -o.B() / 2 - 10 * o.Step(), 1e-3);
      EXPECT_FLOAT_EQ(o.rect->anchoredPosition().y, 0);
    }
  }
}

TEST_P(Placement, StepsPerFrameAtAnyFrameRateAndWhileTimeStands) {
  struct Case {
    double fps;
    float timeScale;
    int frames;
  };
  for (const Case c : {Case{60, 1, 60}, Case{30, 1, 30}, Case{60, 0, 60}}) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, time scale " << c.timeScale);
    Overlay o(GetParam(), 300, 1.0 / c.fps);
    o.engine().SetTimeScale(c.timeScale);
    o.text->SetText(kWide);
    o.Frames(1);
    const float start = o.X();
    o.Frames(c.frames);
    // One second: 120 units for the marquee at 60 fps, 60 at 30 fps.
    EXPECT_NEAR(start - o.X(), c.frames * o.Step(), 1e-2);
  }
}

TEST_P(Placement, ANewTextAfterScrolling) {
  Overlay o(GetParam(), 300);
  o.text->SetText(kWide);
  o.Frames(50);
  const float scrolled = o.X();
  ASSERT_LT(scrolled, -o.B() / 2 - 40 * o.Step());

  // Another wide text goes on from where the old one was.
  o.text->SetText(kWider);
  o.Frames(1);
  EXPECT_NEAR(o.X(), scrolled - o.Step(), 1e-3);

  // A short one is back at its place in the next frame.
  o.text->SetText(kShort);
  o.Frames(1);
  EXPECT_EQ(o.rect->anchoredPosition(), o.FitPosition());
  EXPECT_FLOAT_EQ(o.rect->pivot().x, o.FitPivot());

  // And a wide text after it starts at the left edge again.
  o.text->SetText(kWide);
  o.Frames(1);
  EXPECT_FLOAT_EQ(o.X(), -o.B() / 2 - o.Step());
}

TEST_P(Placement, AWideTextWhollyPastTheLeftEdgeStartsAgain) {
  Overlay o(GetParam(), 300);
  o.text->SetText(kWide);
  o.Frames(1);
  const float w = o.rect->rect().width;
  const float edge = -o.B() / 2;
  int restarts = 0;
  float before = o.X();
  const int frames = static_cast<int>(w / o.Step()) + 20;
  for (int i = 0; i < frames; ++i) {
    o.Frames(1);
    const float now = o.X();
    if (now > before) {
      ++restarts;
      // Only once the text's right edge has reached the panel's left edge.
      EXPECT_LE(before + w, edge);
      EXPECT_FLOAT_EQ(now, edge - o.Step());
    } else {
      EXPECT_NEAR(now, before - o.Step(), 1e-3);
    }
    EXPECT_GT(now + w + o.Step(), edge) << "scrolled away at frame " << i;
    before = now;
  }
  EXPECT_EQ(restarts, 1);
}

INSTANTIATE_TEST_SUITE_P(Overlays, Placement, testing::Values(Overlay::Kind::Subtitle, Overlay::Kind::Marquee),
                         [](const auto& info) {
                           return info.param == Overlay::Kind::Subtitle ? "Subtitle" : "Marquee";
                         });

TEST(SubtitleAlignment, MovesThePivotUntilTheNextPlacement) {
  Overlay o(Overlay::Kind::Subtitle, 600);
  o.text->SetText(kShort);
  o.Frames(1);
  struct Case {
    const char* word;
    float pivotX;               // right after the command
    engine::TextAnchor anchor;  // kept afterwards
  };
  const Case cases[] = {
      {"right", 1, engine::TextAnchor::MiddleRight}, {"Left", 1, engine::TextAnchor::MiddleRight},
      {" left", 1, engine::TextAnchor::MiddleRight}, {"left", 0, engine::TextAnchor::MiddleLeft},
      {"centre", 0, engine::TextAnchor::MiddleLeft}, {"center", 0.5f, engine::TextAnchor::MiddleCenter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    o.engine().SendMessage("VRShowText", runtime::kVRTtextAlignment, c.word);
    EXPECT_FLOAT_EQ(o.rect->pivot().x, c.pivotX);
    EXPECT_EQ(o.text->alignment, c.anchor);
    o.Frames(1);  // a fitting subtitle is centred again
    EXPECT_FLOAT_EQ(o.rect->pivot().x, 0.5f);
    o.rect->SetPivot({c.pivotX, 0.5f});
  }
}

TEST(Marquee, TitleIsSetLoggedAndEmptied) {
  Overlay o(Overlay::Kind::Marquee, 600);
  o.Frames(1);
  o.engine().SendMessage("MarqueeShowText", runtime::kMarqueeTextLate, "今日要闻");
  EXPECT_EQ(o.text->text(), "今日要闻");
  EXPECT_TRUE(o.s().log().Contains("跑马灯标题：今日要闻"));
  o.engine().SendMessage("MarqueeShowText", "MyText");
  EXPECT_EQ(o.text->text(), "");
}

// The typewriter at frames of exactly its interval: one character a frame.
class Typewriter : public testing::Test {
 protected:
  Typewriter() : o(Overlay::Kind::Subtitle, 1000, 0.3) { o.Frames(1); }
  void Start(const std::string& t) { o.engine().SendMessage("VRShowText", "ShowTextStart", t); }
  std::vector<std::string> Shown(int frames) {
    std::vector<std::string> out;
    for (int i = 0; i < frames; ++i) {
      o.Frames(1);
      out.push_back(o.text->text());
    }
    return out;
  }
  Overlay o;
};

TEST_F(Typewriter, RevealsCharacterByCharacterThenEmptiesOneSecondLater) {
  Start("abc");
  EXPECT_EQ(o.text->text(), "abc");
  EXPECT_TRUE(o.subtitle->isActive);
  EXPECT_FLOAT_EQ(o.subtitle->charsPerSecond, 0.3f);  // raised from the scene's 0
  EXPECT_THAT(Shown(3), testing::ElementsAre("a", "ab", "abc"));
  EXPECT_FALSE(o.subtitle->isActive);
  EXPECT_EQ(o.subtitle->currentPos, 0);
  // Finished at 0.9 s: still shown until a second has passed.
  EXPECT_THAT(Shown(4), testing::ElementsAre("abc", "abc", "abc", ""));
}

TEST_F(Typewriter, EdgeCases) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> frames;  // the text after each frame
  };
  const Case cases[] = {
      // A character of two UTF-16 units comes whole.
      {"surrogate pair", "a😀b", {"a", "a😀", "a😀b", "a😀b"}},
      // Nothing to reveal: ends at once and empties a second later.
      {"empty", "", {"", "", "", "", ""}},
      {"one character", "字", {"字", "字", "字", "字", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.text);
    EXPECT_THAT(Shown(static_cast<int>(c.frames.size())), testing::ElementsAreArray(c.frames));
    EXPECT_FALSE(o.subtitle->isActive);
    o.Frames(5);  // let any pending emptying pass
  }
}

TEST_F(Typewriter, ANewStartBeginsAgainAndCancelsThePendingEmptying) {
  Start("abcd");
  EXPECT_THAT(Shown(2), testing::ElementsAre("a", "ab"));
  Start("xy");  // shorter than what was shown
  EXPECT_EQ(o.text->text(), "xy");
  EXPECT_THAT(Shown(2), testing::ElementsAre("x", "xy"));
  EXPECT_FALSE(o.subtitle->isActive);
  // Its emptying is due in a second; a new start within it cancels it.
  Start("123456789");
  EXPECT_THAT(Shown(6), testing::ElementsAre("1", "12", "123", "1234", "12345", "123456"));
}

TEST_F(Typewriter, NeverFasterThanOneCharacterPerIntervalAndKeepsALongerOne) {
  Overlay slow(Overlay::Kind::Subtitle, 1000, 0.1);
  slow.subtitle->charsPerSecond = 0.5f;
  slow.Frames(1);
  slow.engine().SendMessage("VRShowText", "ShowTextStart", std::string("abc"));
  EXPECT_FLOAT_EQ(slow.subtitle->charsPerSecond, 0.5f);
  slow.Frames(4);
  EXPECT_EQ(slow.text->text(), "abc");
  slow.Frames(2);
  EXPECT_EQ(slow.text->text(), "a");

  slow.subtitle->charsPerSecond = 0;
  slow.engine().SendMessage("VRShowText", "ShowTextStart", std::string("abc"));
  slow.Frames(2);
  EXPECT_EQ(slow.text->text(), "abc");  // 0.2 s: nothing revealed yet
}

TEST_F(Typewriter, StartEffectRunsWithTheCurrentWordsAndOnShowEmpties) {
  o.subtitle->words = "ok";
  o.engine().SendMessage("VRShowText", "StartEffect");
  EXPECT_THAT(Shown(2), testing::ElementsAre("o", "ok"));
  o.engine().SendMessage("VRShowText", "OnShow");
  EXPECT_EQ(o.text->text(), "");
}

}  // namespace
