/*
 * Drives the studio scene's overlay texts and logo through named messages, then reads the
 * resulting component state back from the engine. Each test builds its own Studio, which enters
 * the scene and runs one frame before messages are sent. Send delivers a message at once, while
 * the clock, scrolling and logo turns need simulated time from the driver's Frames or Seconds.
 * Expected angles therefore depend on the exact sum of the seconds run so far in a test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/StudioRuntime.h>
#include <tests/support/TestClock.h>

#include <runtime/common/LocalTime.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/widgets/TBScript.h>
#include <runtime/widgets/VRtext.h>

#include <engine/core/Engine.h>
#include <engine/ui/Ui.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The studio scene with its overlay canvas, entered without a backend.
class Studio {
 public:
  explicit Studio(double frameSeconds = 0.05) : s(frameSeconds) {
    s.InstallAll();
    if (!s.EnterStudio()) throw std::runtime_error("the studio scene did not load");
    s.driver().Frames(1);
  }
  engine::Engine& e() { return s.engine(); }
  engine::GameObject* Find(const char* path) { return e().Find(path); }
  template <class T>
  T* Get(const char* path) {
    // Yields null when the object is missing, whereas Rect dereferences the result of Find
    // directly and needs a path that exists.
    auto* o = Find(path);
    return o ? o->GetComponent<T>() : nullptr;
  }
  engine::RectTransform* Rect(const char* path) {
    return static_cast<engine::RectTransform*>(&Find(path)->transform());
  }
  void Send(const char* object, const char* method, const engine::Arg& arg) {
    // A failed ASSERT returns from this helper only, so the calling test goes on to its next
    // statement.
    ASSERT_EQ(e().SendMessage(object, method, arg), engine::MessageStatus::Delivered) << object << "." << method;
  }
  testsupport::StudioRuntime s;
};

// The four texts that take the shared style commands, by their handlers.
struct Styled {
  // Name the message is sent to. It can differ from the element that changes: TV handles the
  // commands, but its text is the child TVText.
  const char* object;
  const char* text;  // path of the text element
  const char* colour;
  const char* size;
  const char* alignment;
};
constexpr Styled kStyled[] = {
    {"VRShowText", "Canvas/SubtitlePanel/VRShowText", "VRTextColor", "VRTextFontSize", "VRTtextAlignment"},
    {"MarqueeShowText", "Canvas/MarqueePanel/MarqueeShowText", "MarqueeTextColor", "MarqueeTextFontSize",
     "MarqueeTtextAlignment"},
    {"TV", "Canvas/TV/TVText", "TBShowTextColor", "TBShowTextFontSize", "TBShowTtextAlignment"},
    {"TVtime", "Canvas/TVtime", "TVtimeTextColor", "TVtimeTextFontSize", "TVtimeTtextAlignment"},
};

TEST(TextStyle, ColourSizeAndAlignmentOnEveryStyledText) {
  Studio st;
  struct Colour {
    const char* text;
    engine::Color want;
  };
  // Short forms double each digit, so the 8 in #0F08 becomes 0x88, or 136/255. #FF00 has four
  // digits and is read as red, green, blue, alpha: yellow with zero alpha. Input that cannot be
  // read, including hex without the #, gives transparent black instead of keeping the old colour.
  const Colour colours[] = {
      {"#F00", {1, 0, 0, 1}},
      {"#FF0000", {1, 0, 0, 1}},
      {"#FF000080", {1, 0, 0, 128 / 255.0f}},
      {"#0F08", {0, 1, 0, 0x88 / 255.0f}},
      {"navy", {0, 0, 128 / 255.0f, 1}},
      {"notacolour", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"FF0000", {0, 0, 0, 0}},
      {"#FF00", {1, 1, 0, 0}},
  };
  struct Align {
    const char* word;
    engine::TextAnchor want;  // after it, following the words before
  };
  // Words match exactly, including case and spaces, and an unmatched word keeps the previous
  // anchor. The order matters: "Right" expects MiddleLeft only because "left" came before it.
  const Align aligns[] = {{"left", engine::TextAnchor::MiddleLeft},    {"Right", engine::TextAnchor::MiddleLeft},
                          {"right ", engine::TextAnchor::MiddleLeft},  {"right", engine::TextAnchor::MiddleRight},
                          {"CENTER", engine::TextAnchor::MiddleRight}, {"center", engine::TextAnchor::MiddleCenter}};
  for (const Styled& t : kStyled) {
    SCOPED_TRACE(t.object);
    auto* text = st.Get<engine::Text>(t.text);
    ASSERT_NE(text, nullptr);
    for (const Colour& c : colours) {
      // A grey that no case expects, so a command that changes nothing fails. Without it, the
      // empty string would pass on the zeros left by "notacolour".
      text->color = {0.3f, 0.3f, 0.3f, 0.3f};
      st.Send(t.object, t.colour, std::string(c.text));
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(text->color[i], c.want[i], 1e-6) << c.text << " channel " << i;
    }
    // Sizes are stored as sent, with zero, negative and huge values neither clamped nor rejected.
    for (int size : {40, 0, -5, 100000}) {
      st.Send(t.object, t.size, size);
      EXPECT_EQ(text->fontSize, size);
    }
    for (const Align& a : aligns) {
      st.Send(t.object, t.alignment, std::string(a.word));
      EXPECT_EQ(text->alignment, a.want) << a.word;
    }
  }
}

TEST(TextStyle, OnlyTheSubtitleMovesItsPivot) {
  Studio st;
  st.Send("TV", "TBShow", std::string("台标"));
  for (const Styled& t : kStyled) {
    SCOPED_TRACE(t.object);
    auto* rect = st.Rect(t.text);
    // Read before the command, since the other three texts must keep whatever pivot the scene gave
    // them.
    const float before = rect->pivot().x;
    st.Send(t.object, t.alignment, std::string("right"));
    EXPECT_FLOAT_EQ(rect->pivot().x, std::string(t.object) == "VRShowText" ? 1.0f : before);
  }
  EXPECT_EQ(st.Get<engine::Text>("Canvas/TV/TVText")->text(), "台标");
}

TEST(Clock, ShowsTheLocalTimeOfDay) {
  Studio st;
  auto now = testsupport::LocalTime(2024, 5, 20, 21, 5, 7, 999);
  // Captures now by reference, so each later change to it is what the clock reads on the next
  // frame.
  st.s.rt().context().wallClock = [&] { return now; };
  auto* clock = st.Get<engine::Text>("Canvas/TVtime");
  st.s.driver().Frames(1);
  EXPECT_EQ(clock->text(), "21:05:07");
  // From 7.999 s to 8.000 s: the display drops the milliseconds and does not round them up.
  now += std::chrono::milliseconds(1);
  st.s.driver().Frames(1);
  EXPECT_EQ(clock->text(), "21:05:08");
  now = testsupport::LocalTime(2024, 5, 20, 0, 0, 9);
  st.s.driver().Frames(1);
  EXPECT_EQ(clock->text(), "00:00:09");
}

TEST(PlacementHandlers, ReplaceOneCoordinateOfEachOverlay) {
  Studio st;
  struct Case {
    const char* handlerX;
    const char* handlerY;
    const char* moved;  // path of the rectangle that moves
  };
  const Case cases[] = {{"TVPosition_X", "TVPosition_Y", "Canvas/TV"},
                        {"TVtimePosition_X", "TVtimePosition_Y", "Canvas/TVtime"},
                        {"TVmarqueePosition_X", "TVmarqueePosition_Y", "Canvas/MarqueePanel"},
                        {"VRTextPosition_X", "VRTextPosition_Y", "Canvas/SubtitlePanel"}};
  // A wide subtitle keeps scrolling while its panel is moved.
  st.e().Find("VRShowText")->GetComponent<engine::Text>()->SetText(std::string(40, 'W'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved);
    auto* rect = st.Rect(c.moved);
    // A copy, so the y compared after the X message is the one from before the move.
    const engine::Vec2 start = rect->anchoredPosition();
    st.Send("VRPosition", c.handlerX, -12.5f);
    EXPECT_EQ(rect->anchoredPosition(), engine::Vec2(-12.5f, start.y));
    st.s.driver().Frames(2);
    st.Send("VRPosition", c.handlerY, 7);  // an int reaches a float handler too
    EXPECT_EQ(rect->anchoredPosition(), engine::Vec2(-12.5f, 7));
    // Running frames shows that per-frame work, such as the scrolling, does not put the panel
    // back.
    st.s.driver().Frames(2);
    EXPECT_EQ(rect->anchoredPosition(), engine::Vec2(-12.5f, 7));
  }
  // For these handlers only delivery is checked.
  for (const char* ignored : {"VR_model_Position_X", "VR_model_Position_Y", "VR_model_Position_Z"})
    st.Send("VRPosition", ignored, 3.0f);
}

// The logo's local rotation about y, as read back (0 to 360).
float TurnY(Studio& st) { return st.Find("TV")->transform().localEulerAngles().y; }
float TurnX(Studio& st) { return st.Find("TV")->transform().localEulerAngles().x; }

TEST(LogoTurn, ThreeSecondsOfQuadraticEaseOutOneSecondAfterTheStart) {
  Studio st;
  st.Send("TV", "TB_Invoke", std::string("style_1"));
  st.Send("TV", "TBAnimationStart", 5.0f);
  st.s.driver().Seconds(0.95);
  EXPECT_NEAR(TurnY(st), 0, 1e-3);  // the first turn comes 1 s after the start
  st.s.driver().Seconds(0.05 + 1.5);
  // The logo moves at about 120 degrees per second here, so a turn that is one 0.05 s frame off
  // misses by about 6 degrees and fails.
  EXPECT_NEAR(TurnY(st), 270, 1.5);  // half time: 1 - (1/2)^2 of the turn
  st.s.driver().Seconds(1.5);
  // A full turn may read as 359.999 or 0.001. Adding 1 before the modulo brings both close to 1.
  EXPECT_NEAR(std::fmod(TurnY(st) + 1, 360), 1, 1e-2);  // whole
  st.s.driver().Seconds(2 + 1.5);                       // the next turn: 6 s after the start
  EXPECT_NEAR(TurnY(st), 270, 1.5);

  // A later style changes the turns to come.
  st.Send("TV", "TB_Invoke", std::string("style_2"));
  // The clock stands at 7.5 s, so this reaches 11.3 s, with the second turn ending at 9 s and the
  // third starting at 11 s. Progress is 0.3/3 = 0.1, eased to 1 - 0.9^2 = 0.19. style_2 turns
  // backwards about x, so 68.4 degrees reads back as 291.6.
  st.s.driver().Seconds(1.5 + 2 + 0.3);  // 0.3 s into the third turn: 19% of it
  EXPECT_NEAR(TurnX(st), 360 - 0.19 * 360, 1.5);
  EXPECT_NEAR(std::fmod(TurnY(st) + 1, 360), 1, 1e-2);
}

TEST(LogoTurn, ASecondCommandReplacesTheSeries) {
  Studio st;
  const std::string command = R"({"Items": [{"code": "tv_1", "animationStyle": "style_1", "intervalTime": "5"}]})";
  st.Send("U3dAppInteractive", "GetText", command);
  st.s.driver().Seconds(0.5);
  st.Send("U3dAppInteractive", "GetText", command);
  st.s.driver().Seconds(0.95);  // 1.45 s: the first series would have turned at 1 s
  // Had the first series survived, it would be 0.45 s into its turn, at about 100 degrees.
  EXPECT_NEAR(TurnY(st), 0, 1e-3);
  st.s.driver().Seconds(0.05 + 1.5);
  EXPECT_NEAR(TurnY(st), 270, 1.5);
}

TEST(LogoTurn, AnIntervalThatIsNoPositiveNumberStartsNoTurns) {
  for (float interval :
       {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(interval);
    // A new scene for each value, so neither the log entry nor a pending call can come from the
    // previous one.
    Studio st;
    st.Send("TV", "TB_Invoke", std::string("style_1"));
    st.Send("TV", "TBAnimationStart", interval);
    EXPECT_FALSE(st.Get<runtime::TBScript>("TV")->IsInvoking(&runtime::TBScript::TB_style));
    EXPECT_THAT(st.s.log().Texts(platform::LogLevel::Error), testing::Contains(testing::HasSubstr("starts no turns")));
  }
  // The same through the command, with a number beyond single precision.
  Studio st;
  // The largest float is about 3.4e38, so 1e39 does not fit in one.
  st.Send("U3dAppInteractive", "GetText",
          std::string(R"({"Items": [{"code": "tv_1", "animationStyle": "style_1", "intervalTime": "1e39"}]})"));
  EXPECT_FALSE(st.Get<runtime::TBScript>("TV")->IsInvoking(&runtime::TBScript::TB_style));
  // Runs past the 1 s mark at which a started series would make its first turn.
  st.s.driver().Seconds(2);
  EXPECT_NEAR(TurnY(st), 0, 1e-3);
}

TEST(LogoTurn, UnknownStylesDoNotTurn) {
  Studio st;
  for (const char* style : {"style_3", "Style_1", ""}) {
    st.Send("TV", "TB_Invoke", std::string(style));
    // Calls the turn directly instead of waiting for a series. After the second below, a known
    // style would be 1 - (2/3)^2 of the way round, about 200 degrees.
    st.Send("TV", "TB_style", engine::Arg{});
    st.s.driver().Seconds(1);
    EXPECT_NEAR(TurnY(st), 0, 1e-3) << style;
    EXPECT_NEAR(TurnX(st), 0, 1e-3) << style;
  }
}

}  // namespace
