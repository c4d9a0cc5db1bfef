/*
 * Sends JSON command lists to the dispatcher and checks which object received which message with
 * which argument, and what was logged. A test builds a Studio, which sets the studio type, creates
 * the receivers and adds the dispatcher last; Send then passes a list through the runtime's
 * SendMessage. The receivers append to one shared vector, so the order across objects is checked
 * as well as the content. Failures and skipped items are judged from the error lines of the log,
 * progress from the info lines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/StudioRuntime.h>

#include <runtime/common/Messages.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/SceneNames.h>
#include <runtime/dispatch/U3dAppInteractive.h>

#include <engine/core/Engine.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// One delivered message. The comparison covers the kind of argument as well as its value, so an
// expected int 36 does not equal a delivered string "36".
struct Received {
  std::string object;
  std::string message;
  engine::Arg arg;
  friend bool operator==(const Received&, const Received&) = default;
};

// Lets a failed expectation print readable calls with the argument's kind, such as
// TV.TBShowTextFontSize(20 (int)) or TV.TBShow("VTV"). An argument of another kind prints as empty
// parentheses.
std::ostream& operator<<(std::ostream& os, const Received& r) {
  os << r.object << "." << r.message << "(";
  if (auto* s = std::get_if<std::string>(&r.arg)) os << '"' << *s << '"';
  if (auto* i = std::get_if<int>(&r.arg)) os << *i << " (int)";
  if (auto* f = std::get_if<float>(&r.arg)) os << *f << " (float)";
  return os << ")";
}

// A handler under the message's name, taking the message's argument type.
template <class A>
constexpr std::pair<const char*, engine::ArgKind> Takes(const engine::Message<A>& m) {
  // The kind follows from the message's declared type at compile time, so the receiver's table
  // cannot drift from the message declarations. A type outside the three named ones ends up as
  // String.
  if constexpr (std::is_same_v<A, int>)
    return {m.name, engine::ArgKind::Int};
  else if constexpr (std::is_same_v<A, float>)
    return {m.name, engine::ArgKind::Float};
  else if constexpr (std::is_same_v<A, std::optional<std::string>>)
    return {m.name, engine::ArgKind::StringOrNone};
  else
    return {m.name, engine::ArgKind::String};
}

// Stands in for the widgets and the presenter: takes every handler that the
// dispatcher may call, with the argument kind its message declares.
class Receiver : public engine::Component {
 public:
  // The engine's lookups by component type go by these two, the static name and the virtual one,
  // so both give the same string.
  static constexpr const char* kTypeName = "Receiver";
  const char* TypeName() const override { return kTypeName; }
  // The table is built on the first call and then shared by every Receiver. That is why its
  // handlers take the component as a parameter and capture no instance.
  const engine::HandlerTable& HandlerTableOf() const override {
    static const engine::HandlerTable table = [] {
      engine::HandlerTable t;
      const std::pair<const char*, engine::ArgKind> kHandlers[] = {
          Takes(runtime::kModelEventType),       Takes(runtime::kPlayVide),
          Takes(runtime::kVideoEventType),       Takes(runtime::kVideoIsMute),
          Takes(runtime::kRoationImage),         Takes(runtime::kRotationEventType),
          Takes(runtime::kResourceMode1),        Takes(runtime::kImageEventType_1),
          Takes(runtime::kAcceptSpeakText),      Takes(runtime::kVRTextColor),
          Takes(runtime::kVRTextFontSize),       Takes(runtime::kVRTtextAlignment),
          Takes(runtime::kMarqueeTextLate),      Takes(runtime::kMarqueeTextColor),
          Takes(runtime::kMarqueeTextFontSize),  Takes(runtime::kTBShow),
          Takes(runtime::kTBShowTextColor),      Takes(runtime::kTBShowTextFontSize),
          Takes(runtime::kTBShowTtextAlignment), Takes(runtime::kTB_Invoke),
          Takes(runtime::kTBAnimationStart),
      };
      for (auto [name, kind] : kHandlers) {
        // Copied into a string that the handler captures, so the handler does not depend on the
        // loop variable.
        std::string n = name;
        // The cast holds because only Receiver hands out this table. One class stands in for eight
        // objects, so the object's name is recorded with the message to tell them apart.
        t.Add({n, kind, [n](engine::Component& c, const engine::Arg& a) {
                 static_cast<Receiver&>(c).log->push_back({c.gameObject().name(), n, a});
               }});
      }
      return t;
    }();
    return table;
  }
  // Not owned: points at the received list of the Studio that made this component. It has to be
  // set before the first message arrives, because the handlers use it without a check, and the
  // Studio has to stay where it was built.
  std::vector<Received>* log = nullptr;
};

// A studio of receivers under the fixed names, and the dispatcher, whose
// studio type is read when it is made.
class Studio {
 public:
  // Names in leaveOut get no object at all, which is how a test makes a target missing. With the
  // default empty list all eight receivers exist.
  explicit Studio(const std::string& studioType, const std::vector<std::string>& leaveOut = {}) {
    s.SetStudioType(studioType);
    for (const char* name : {runtime::kPresenterObject, runtime::kAVProVideoObject, runtime::kRotationChartObject,
                             runtime::kImageControl1Object, runtime::kSpeechTextObject, runtime::kVRShowTextObject,
                             runtime::kMarqueeShowTextObject, runtime::kTVObject}) {
      // The list holds strings, so the names are compared by content and not by pointer.
      if (std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end()) continue;
      s.engine().CreateObject(name)->AddComponent<Receiver>()->log = &received;
    }
    // Has to come after SetStudioType: a dispatcher made earlier would keep the earlier type, as
    // ReadsTheStudioTypeOnlyWhenCreated shows.
    dispatcher = s.engine().CreateObject(runtime::kU3dAppInteractiveObject)->AddComponent<runtime::U3dAppInteractive>();
  }
  // Addresses the dispatcher by object name and method name, so each test also covers the lookup
  // of "GetText".
  void Send(const std::string& json) { s.rt().SendMessage(runtime::kU3dAppInteractiveObject, "GetText", json); }
  std::vector<std::string> Errors() { return s.log().Texts(platform::LogLevel::Error); }
  std::vector<std::string> Info() { return s.log().Texts(platform::LogLevel::Info); }

  // Declared before received, and the constructor's body runs after both exist, so the address of
  // received is valid when the receivers get it.
  testsupport::StudioRuntime s;
  std::vector<Received> received;
  runtime::U3dAppInteractive* dispatcher = nullptr;
};

// Takes the argument as engine::Arg, so the literal in a case picks the kind: 36 becomes an int,
// 2.5f a float and quoted text a string.
Received R(const char* object, const char* message, engine::Arg arg) { return {object, message, std::move(arg)}; }

// Each item goes alone into a new Studio. The full list of deliveries has to match, so an extra
// message, a missing one or a changed order fails the case.
TEST(U3dAppInteractive, RoutesEachCodeToItsObjectsAndHandlers) {
  struct Case {
    const char* studioType;
    const char* item;
    // In delivery order. The font is expected as int and the interval as float, with white space
    // around the number dropped: " -12 " gives -12, "\t40\n" gives 40 and " -1.5e1 " gives -15. A
    // field that is absent from the item yields no message, while model_1 passes on an eventType
    // that is present but empty.
    std::vector<Received> expected;
  };
  // The type under which video_1 and banner_1 are expected to act. The same kind of command under
  // "" or the 2D type yields no message and no error.
  const char* k3D = runtime::kStudioType3D;
  const Case cases[] = {
      {"", R"({"code": "model_1", "eventType": "suspend"})", {R("VR_model_1(Clone)", "ModelEventType", "suspend")}},
      {"", R"({"code": "model_1", "eventType": ""})", {R("VR_model_1(Clone)", "ModelEventType", "")}},
      {"", R"({"code": "model_1"})", {}},
      {k3D,
       R"({"code": "video_1", "url": "http://v/a.mp4", "eventType": "play", "isMute": "1"})",
       {R("AVProVideo", "PlayVide", "http://v/a.mp4"), R("AVProVideo", "VideoEventType", "play"),
        R("AVProVideo", "VideoIsMute", "1")}},
      {k3D, R"({"code": "video_1", "isMute": "0"})", {R("AVProVideo", "VideoIsMute", "0")}},
      {"2D背景", R"({"code": "video_1", "url": "http://v/a.mp4", "eventType": "play"})", {}},
      {k3D,
       R"({"code": "banner_1", "images": "http://i/1.png", "eventType": "show"})",
       {R("ImageControl1", "ResourceMode1", "http://i/1.png"), R("ImageControl1", "ImageEventType_1", "show")}},
      {k3D,
       R"({"code": "banner_1", "images": "http://i/1.png，http://i/2.png", "eventType": "play"})",
       {R("RotationChart", "RoationImage", "http://i/1.png，http://i/2.png"),
        R("RotationChart", "RotationEventType", "play")}},
      {k3D,
       R"({"code": "banner_1", "images": "http://i/1.png,http://i/2.png"})",
       {R("RotationChart", "RoationImage", "http://i/1.png,http://i/2.png")}},
      {k3D,
       R"({"code": "banner_1", "images": "http://i/1.png,"})",
       {R("RotationChart", "RoationImage", "http://i/1.png,")}},
      {k3D,
       R"({"code": "banner_1", "images": "", "eventType": "hidden"})",
       {R("ImageControl1", "ResourceMode1", ""), R("ImageControl1", "ImageEventType_1", "hidden")}},
      {k3D,
       R"({"code": "banner_1", "images": "a.png", "eventType": ""})",
       {R("ImageControl1", "ResourceMode1", "a.png")}},
      {k3D,
       R"({"code": "banner_1", "images": "a.png", "eventType": " "})",
       {R("ImageControl1", "ResourceMode1", "a.png")}},
      {k3D,
       R"({"code": "banner_1", "images": "a.png", "eventType": "  "})",
       {R("ImageControl1", "ResourceMode1", "a.png")}},
      {k3D,
       R"({"code": "banner_1", "images": "a.png", "eventType": "   "})",
       {R("ImageControl1", "ResourceMode1", "a.png"), R("ImageControl1", "ImageEventType_1", "   ")}},
      {k3D, R"({"code": "banner_1", "eventType": " "})", {}},
      {"", R"({"code": "banner_1", "images": "a.png,b.png", "eventType": "play"})", {}},
      {"",
       R"({"code": "text_1", "text": "大家好。", "textColor": "#FF0000", "font": "36", "textAlignment": "center"})",
       {R("SpeechText", "AcceptSpeakText", "大家好。"), R("VRShowText", "VRTextColor", "#FF0000"),
        R("VRShowText", "VRTextFontSize", 36), R("VRShowText", "VRTtextAlignment", "center")}},
      {"", R"({"code": "text_1", "font": " -12 "})", {R("VRShowText", "VRTextFontSize", -12)}},
      {"", R"({"code": "text_1", "font": "+7"})", {R("VRShowText", "VRTextFontSize", 7)}},
      {"", R"({"code": "text_1", "font": "\t40\n"})", {R("VRShowText", "VRTextFontSize", 40)}},
      {"",
       R"({"code": "marquee_1", "text": "今日新闻", "textColor": "red", "font": "28"})",
       {R("MarqueeShowText", "MarqueeTextLate", "今日新闻"), R("MarqueeShowText", "MarqueeTextColor", "red"),
        R("MarqueeShowText", "MarqueeTextFontSize", 28)}},
      {"",
       R"({"code": "tv_1", "text": "VTV", "textColor": "#FFF", "font": "20", "textAlignment": "left",
               "animationStyle": "2", "intervalTime": "2.5"})",
       {R("TV", "TBShow", "VTV"), R("TV", "TBShowTextColor", "#FFF"), R("TV", "TBShowTextFontSize", 20),
        R("TV", "TBShowTtextAlignment", "left"), R("TV", "TB_Invoke", "2"), R("TV", "TBAnimationStart", 2.5f)}},
      {"", R"({"code": "tv_1", "intervalTime": " -1.5e1 "})", {R("TV", "TBAnimationStart", -15.0f)}},
      {"", R"({"code": "tv_1", "intervalTime": ".5"})", {R("TV", "TBAnimationStart", 0.5f)}},
      {"", R"({"code": "text_1", "view_x": "1", "image": "x", "count": "3"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.studioType) + " " + c.item);
    // New for each case, so neither deliveries nor log lines carry over from the one before.
    Studio studio(c.studioType);
    studio.Send(std::string(R"({"Items": [)") + c.item + "]}");
    EXPECT_EQ(studio.received, c.expected);
    // Holds for the cases without deliveries too: a command that does not apply is dropped without
    // an error line.
    EXPECT_THAT(studio.Errors(), IsEmpty());
  }
}

// Most failing cases put a valid model_1 command after the faulty item. If the dispatcher went on
// after the failure, that command would add a delivery and the comparison with sentBefore would
// fail.
TEST(U3dAppInteractive, StopsAListAtItsFirstFailure) {
  struct Case {
    const char* what;
    std::string list;
    // Everything delivered up to the failure, including messages from earlier fields of the
    // failing item itself. Nothing is rolled back.
    std::vector<Received> sentBefore;
    const char* error;  // part of the error line; nullptr: none expected
    // Has a default, so only the cases about a missing object need to name one.
    std::vector<std::string> leaveOut = {};
  };
  // The delivery that one kModel item causes. It is expected once where kModel stands before the
  // faulty item.
  const Received model = R("VR_model_1(Clone)", "ModelEventType", "play");
  const char* kModel = R"({"code": "model_1", "eventType": "play"})";
  // Joins the items into one command list. The comma is left out while the text still ends with
  // the opening bracket, that is, before the first item; this works because no item here ends with
  // "[".
  auto list = [](std::initializer_list<std::string> items) {
    std::string out = R"({"Items": [)";
    for (auto& i : items) out += (out.back() == '[' ? "" : ", ") + i;
    return out + "]}";
  };
  // In the fraction case the text goes out first, then "3.5" fails as a font, so neither the
  // alignment nor the following model command is sent. The integer range is tested at its edges:
  // 2147483648 is one past the largest 32-bit value and fails, while -2147483648 is the smallest
  // and is delivered. A value of the wrong JSON type fails only when its item is reached, so the
  // model command ahead of it has already been delivered.
  const Case cases[] = {
      {"not JSON", R"({"Items": [)", {}, "not valid JSON"},
      {"no Items", R"({"items": []})", {}, "no \"Items\" list"},
      {"Items not a list", R"({"Items": {"code": "model_1"}})", {}, "no \"Items\" list"},
      {"an empty list", R"({"Items": []})", {}, nullptr},
      {"a number value",
       list({kModel, R"({"code": "text_1", "font": 36})", kModel}),
       {model},
       "the value of \"font\" is 36, not a JSON string"},
      {"a null value", list({kModel, R"({"code": null})", kModel}), {model}, "the value of \"code\" is null"},
      {"an item that is no object", list({kModel, R"("model_1")", kModel}), {model}, "is not a JSON object"},
      {"a fraction as font",
       list({R"({"code": "text_1", "text": "早", "font": "3.5", "textAlignment": "left"})", kModel}),
       {R("SpeechText", "AcceptSpeakText", "早")},
       "The font size '3.5'"},
      {"an empty font", list({R"({"code": "marquee_1", "font": ""})", kModel}), {}, "The font size ''"},
      {"a font past the integer range",
       list({R"({"code": "tv_1", "font": "2147483648"})", kModel}),
       {},
       "The font size '2147483648'"},
      {"the lowest integer font",
       list({R"({"code": "tv_1", "font": "-2147483648"})"}),
       {R("TV", "TBShowTextFontSize", INT32_MIN)},
       nullptr},
      {"a word as interval",
       list({R"({"code": "tv_1", "text": "T", "intervalTime": "fast"})", kModel}),
       {R("TV", "TBShow", "T")},
       "The interval 'fast'"},
      {"nan as interval", list({R"({"code": "tv_1", "intervalTime": "nan"})", kModel}), {}, "The interval 'nan'"},
      {"a missing object",
       list({R"({"code": "text_1", "text": "早", "textColor": "red"})", kModel}),
       {R("SpeechText", "AcceptSpeakText", "早")},
       "The object 'VRShowText' for VRTextColor is missing",
       {"VRShowText"}},
      {"a missing presenter",
       list({kModel, R"({"code": "text_1", "text": "早"})"}),
       {},
       "The object 'VR_model_1(Clone)'",
       {"VR_model_1(Clone)"}},
      {"a banner without images",
       list({R"({"code": "banner_1", "eventType": "play"})", kModel}),
       {},
       "needs \"images\""},
      // Writing such a list back out for the log would overflow the stack.
      {"a list nested 100,000 deep",
       list({std::string(100'000, '[') + std::string(100'000, ']'), kModel}),
       {},
       "nest deeper than 128 levels"},
      {"a value nested deep",
       list({R"({"code": "model_1", "eventType": )" + std::string(50'000, '[') + std::string(50'000, ']') + "}"}),
       {},
       "nest deeper than 128 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 3D type is needed for the banner case, since banner_1 is dropped without an error in
    // other types.
    Studio studio(runtime::kStudioType3D, c.leaveOut);
    studio.Send(c.list);
    EXPECT_EQ(studio.received, c.sentBefore);
    auto errors = studio.Errors();
    if (!c.error) {
      EXPECT_THAT(errors, IsEmpty());
      // Leaves before the search below, which must not be given a null pointer.
      continue;
    }
    // A search over all lines, because a failure also logs a second line saying that the rest of
    // the list is skipped.
    bool found = std::any_of(errors.begin(), errors.end(),
                             [&](const std::string& e) { return e.find(c.error) != std::string::npos; });
    // Prints the whole log on failure, as the bare result of the search would not tell what was
    // logged instead.
    EXPECT_TRUE(found) << studio.s.log().Joined();
  }
}

// Compares whole lines, where the test above looks only for a part. The same bad font has to name
// a different handler for each code.
TEST(U3dAppInteractive, AnErrorLineNamesTheFieldAndTheHandler) {
  struct Case {
    const char* item;
    const char* error;
  };
  // "1.0" is refused although its value is whole, and "-" because a sign needs digits after it.
  const Case cases[] = {
      {R"({"code": "text_1", "font": "big"})", "The font size 'big' for VRTextFontSize is not a whole number."},
      {R"({"code": "marquee_1", "font": "1.0"})", "The font size '1.0' for MarqueeTextFontSize is not a whole number."},
      {R"({"code": "tv_1", "font": "-"})", "The font size '-' for TBShowTextFontSize is not a whole number."},
      {R"({"code": "tv_1", "intervalTime": "soon"})", "The interval 'soon' for TBAnimationStart is not a number."},
      {R"({"code": "banner_1", "eventType": "play"})",
       "A banner_1 command with the event word 'play' needs \"images\" to tell the carousel from the single image."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Studio studio(runtime::kStudioType3D);
    studio.Send(std::string(R"({"Items": [)") + c.item + "]}");
    // Exactly two lines in this order: the cause, then the stop. Commands are counted from 1.
    EXPECT_THAT(studio.Errors(), ElementsAre(c.error, "Command 1 failed; the rest of the list is skipped."));
  }
}

// An unknown code is named in an error line, and the items after it are still handled.
TEST(U3dAppInteractive, AnUnknownCodeIsNamedAndSkipped) {
  struct Case {
    const char* item;
    const char* error;
  };
  // Codes are matched with case, so "Text_1" is not "text_1". An empty code and an absent one are
  // told apart: the first is quoted as '', the second has a message of its own.
  const Case cases[] = {
      {R"({"code": "weather_1", "text": "晴"})", "The command code 'weather_1' is not known; the item is skipped."},
      {R"({"code": "", "text": "晴"})", "The command code '' is not known; the item is skipped."},
      {R"({"code": "Text_1", "text": "case matters"})", "The command code 'Text_1' is not known; the item is skipped."},
      {R"({"text": "晴"})", "A command without \"code\" is skipped."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Studio studio(runtime::kStudioType3D);
    studio.Send(std::string(R"({"Items": [)") + c.item + R"(, {"code": "model_1", "eventType": "stop"}]})");
    // A single line: the "Command 1 failed" line of a real failure must not follow, since the list
    // goes on.
    EXPECT_THAT(studio.Errors(), ElementsAre(c.error));
    EXPECT_THAT(studio.received, ElementsAre(Received{"VR_model_1(Clone)", "ModelEventType", std::string("stop")}));
    EXPECT_THAT(studio.Info(), testing::Contains("item.code: model_1"));
  }
  // A known code outside its studio type is no error.
  Studio twoD(runtime::kStudioType2D);
  twoD.Send(R"({"Items": [{"code": "video_1", "url": "v.mp4"}, {"code": "banner_1", "images": "a.png"}]})");
  EXPECT_THAT(twoD.Errors(), IsEmpty());
}

TEST(U3dAppInteractive, AnInactiveTargetCountsAsMissing) {
  Studio studio(runtime::kStudioType3D);
  // The object and its handlers still exist, so the expected failure comes from the inactive state
  // alone. The model command behind the banner must not be delivered, as with an object that was
  // never created.
  studio.s.engine().Find(runtime::kImageControl1Object)->SetActive(false);
  studio.Send(R"({"Items": [{"code": "banner_1", "images": "a.png"}, {"code": "model_1", "eventType": "stop"}]})");
  EXPECT_THAT(studio.received, IsEmpty());
  EXPECT_EQ(studio.Errors().size(), 2u) << studio.s.log().Joined();  // the missing object, then the stop
}

TEST(U3dAppInteractive, LogsWhatArrivesAndEachItem) {
  Studio studio(runtime::kStudioType2D);
  // Runs one frame before sending, so the two resolution lines stand ahead of the line for the
  // list.
  studio.s.driver().Frame();
  // The first item has its keys out of order and an unknown key with a number. In the converted
  // form, "code" comes first and "extra" is gone. The number does not stop the item, because the
  // key is not one the dispatcher reads.
  const std::string list =
      R"({"Items": [{"text": "大家好", "code": "text_1", "extra": 5},)"
      R"( {"code": "video_1", "url": "v.mp4"}, {"code": "marquee_1"}, {"code": "tv_1", "text": "VTV"}, {"code": "model_1"}]})";
  studio.Send(list);
  // The whole info log in order. Each item logs its code and the studio type, then a line for its
  // control if the command applies. In 2D video_1 stops after the first two. The marquee without a
  // text still logs its title line, with nothing after the colon.
  EXPECT_THAT(
      studio.Info(),
      ElementsAre(
          "当前窗口的分辨率为：1920X1080", "当前屏幕的分辨率为：1920 x 1080 @ 60Hz",
          "这是刚传入的json字符串数据" + list,
          R"(这是转换后的tt里面的json数据{"Items":[{"code":"text_1","text":"大家好"},)"
          R"({"code":"video_1","url":"v.mp4"},{"code":"marquee_1"},{"code":"tv_1","text":"VTV"},{"code":"model_1"}]})",
          "item.code: text_1", "type: 2D背景", "我是人物朗读文本控件", "朗读文本内容：大家好", "item.code: video_1",
          "type: 2D背景", "item.code: marquee_1", "type: 2D背景", "我是直播间跑马灯控件", "拿到标题：",
          "item.code: tv_1", "type: 2D背景", "我是直播间台标控件", "item.code: model_1", "type: 2D背景",
          "我是人物模型控件"));

  Studio threeD(runtime::kStudioType3D);
  // Neither item has a field besides its code. The control lines appear all the same, so they
  // depend on the code and the type, not on anything being sent.
  threeD.Send(R"({"Items": [{"code": "video_1"}, {"code": "banner_1"}]})");
  EXPECT_THAT(threeD.Info(), testing::IsSupersetOf({"我是视频控件 + type:3D背景", "我是轮播图控件"}));
}

TEST(U3dAppInteractive, ReadsTheStudioTypeOnlyWhenCreated) {
  Studio studio(runtime::kStudioType2D);
  // Changes the type after the dispatcher exists. The video command would be delivered in 3D, so
  // an empty list shows that the first type is still in force.
  studio.s.SetStudioType(runtime::kStudioType3D);
  studio.Send(R"({"Items": [{"code": "video_1", "url": "v.mp4"}]})");
  EXPECT_THAT(studio.received, IsEmpty());
  EXPECT_EQ(studio.dispatcher->type, runtime::kStudioType2D);
}

}  // namespace
