/*
 * Pins down the JSON lines exchanged with a host, in both directions. ParseInboundLine turns one
 * line into an outcome: line holds the parsed value, error a sentence about what is wrong, and id
 * the line's id as JSON text. A good line gives a value without error, a bad one an error without
 * value, and a blank one neither. FormatErrorReply and FormatHostCall build the outgoing lines,
 * and the id text that parsing keeps is in the form FormatErrorReply takes.
 */
#include <app/protocol/HostProtocol.h>

#include <nlohmann/json.hpp>

#include <climits>

#include <gtest/gtest.h>

namespace {

using app::AxisEvent;
using app::InboundLine;
using app::InboundMessage;
using app::KeyEvent;
using app::MouseEvent;
using app::QuitCommand;
using app::TextEvent;
using app::TouchEvent;
using app::TouchPoint;
using engine::TouchPhase;

// Compares each parsed row with a typed value. The rows also fix the defaults: a mouse event
// without 'wheel' has 0, and a text event without 'submit' has false.
TEST(HostProtocolParse, EveryLineShape) {
  struct Case {
    std::string line;
    InboundLine expected;
  };
  // Number rows turn on how the value is written as well as its size: 7 is an int, 2.0 a float
  // despite being whole, and 3000000000 a float because it is above INT_MAX, 2147483647. An object
  // argument is written out anew: sent as roomId, path, n, it comes back with sorted keys as n,
  // path, roomId. A numeric query id is kept as 7, while a string id keeps its quotes.
  const Case cases[] = {
      {R"({"object":"Main Camera","method":"GetIntoRoom","arg":"{\"roomId\":42}"})",
       InboundMessage{"Main Camera", "GetIntoRoom", R"({"roomId":42})"}},
      {R"({"object":"SpeechText","method":"PauseCurrentSpeak"})",
       InboundMessage{"SpeechText", "PauseCurrentSpeak", {}}},
      {R"({"object":"Canvas","method":"AcceptSpeakText","arg":""})", InboundMessage{"Canvas", "AcceptSpeakText", ""}},
      {R"({"object":"弹幕","method":"Add","arg":"你好，世界"})", InboundMessage{"弹幕", "Add", "你好，世界"}},
      // Numbers: whole ones that fit an int as ints, all others as floats.
      {R"({"object":"VRPosition","method":"TVPosition_X","arg":7})", InboundMessage{"VRPosition", "TVPosition_X", 7}},
      {R"({"object":"A","method":"B","arg":-2147483648})", InboundMessage{"A", "B", INT_MIN}},
      {R"({"object":"A","method":"B","arg":-12.5})", InboundMessage{"A", "B", -12.5f}},
      {R"({"object":"A","method":"B","arg":3000000000})", InboundMessage{"A", "B", 3e9f}},
      {R"({"object":"A","method":"B","arg":2.0})", InboundMessage{"A", "B", 2.0f}},
      {R"({"object":"A","method":"B","arg":"7"})", InboundMessage{"A", "B", "7"}},
      // An object reaches string handlers as its JSON text, the way hosts used to encode it themselves.
      {R"({"object":"LoadScene","method":"Model_url","arg":{"roomId":"42","path":"/d","n":[1,{"a":"中文"}]}})",
       InboundMessage{"LoadScene", "Model_url", R"({"n":[1,{"a":"中文"}],"path":"/d","roomId":"42"})"}},
      {R"({"object":"A","method":"B","arg":{}})", InboundMessage{"A", "B", "{}"}},
      // Unknown keys are ignored so hosts can add fields without breaking older runtimes.
      {R"(  {"object":"A","method":"B","sent":123}  )", InboundMessage{"A", "B", {}}},
      {"{\"object\":\"A\",\"method\":\"B\"}\r", InboundMessage{"A", "B", {}}},
      {R"({"input":"touch","touches":[{"id":0,"phase":"began","x":10,"y":20,"dx":0,"dy":0},)"
       R"({"id":7,"phase":"moved","x":1.5,"y":-2,"dx":0.25,"dy":-3}]})",
       TouchEvent{{{0, TouchPhase::Began, 10, 20, 0, 0}, {7, TouchPhase::Moved, 1.5f, -2, 0.25f, -3}}}},
      {R"({"input":"touch","touches":[{"id":1,"phase":"stationary","x":3,"y":4},)"
       R"({"id":2,"phase":"ended","x":5,"y":6},{"id":3,"phase":"canceled","x":7,"y":8}]})",
       TouchEvent{{{1, TouchPhase::Stationary, 3, 4, {}, {}},
                   {2, TouchPhase::Ended, 5, 6, {}, {}},
                   {3, TouchPhase::Canceled, 7, 8, {}, {}}}}},
      {R"({"input":"touch","touches":[]})", TouchEvent{}},
      {R"({"input":"mouse","button":0,"down":true,"x":10,"y":20})", MouseEvent{0, true, 10.0f, 20.0f, 0}},
      {R"({"input":"mouse","button":2,"down":false})", MouseEvent{2, false, {}, {}, 0}},
      {R"({"input":"mouse","x":640.5,"y":0})", MouseEvent{{}, {}, 640.5f, 0.0f, 0}},
      {R"({"input":"mouse","wheel":-1.5})", MouseEvent{{}, {}, {}, {}, -1.5f}},
      {R"({"input":"mouse","button":1,"down":true,"x":1,"y":2,"wheel":3})", MouseEvent{1, true, 1.0f, 2.0f, 3}},
      {R"({"input":"key","key":"W","down":true})", KeyEvent{"W", true}},
      {R"({"input":"key","key":"Escape","down":false})", KeyEvent{"Escape", false}},
      {R"({"input":"axis","name":"Mouse X","value":0.5})", AxisEvent{"Mouse X", 0.5f}},
      {R"({"input":"axis","name":"Mouse ScrollWheel","value":-2})", AxisEvent{"Mouse ScrollWheel", -2}},
      {R"({"input":"text","text":"你好 😀","submit":true})", TextEvent{"你好 😀", true}},
      {R"({"input":"text","text":""})", TextEvent{"", false}},
      {R"({"quit":true})", QuitCommand{}},
      {R"({"query":"scene","id":7})", app::SceneQuery{"7", {}}},
      {R"({"query":"scene","id":"q-1","object":"Canvas/TV"})", app::SceneQuery{R"("q-1")", "Canvas/TV"}},
  };
  for (const Case& c : cases) {
    auto outcome = app::ParseInboundLine(c.line);
    EXPECT_EQ(outcome.error, "") << c.line;
    // An ASSERT, since the checks below dereference the optional; a failure here ends the test and
    // leaves the remaining rows unchecked.
    ASSERT_TRUE(outcome.line) << c.line;
    // Separates a line taken for the wrong kind from one of the right kind with a wrong value,
    // which the equality below would report alike.
    EXPECT_EQ(outcome.line->index(), c.expected.index()) << c.line;
    EXPECT_TRUE(*outcome.line == c.expected) << c.line;
  }
}

// A blank line is neither input nor mistake, so a missing line alone does not mean that something
// went wrong; error has to be looked at too.
TEST(HostProtocolParse, BlankLinesAreSkippedSilently) {
  for (std::string_view line : {"", " ", "\t", "\r", " \t \r\n"}) {
    auto outcome = app::ParseInboundLine(line);
    EXPECT_FALSE(outcome.line);
    EXPECT_EQ(outcome.error, "");
  }
}

// Whole sentences are compared, so a change of wording has to be made here too. Rows may share a
// sentence: a missing, empty or non-string 'object' all read the same.
TEST(HostProtocolParse, EveryMistakeGetsItsOwnSentence) {
  struct Case {
    std::string line;
    std::string error;
  };
  // Several rows sit at a limit. Touch id 4294967296 is 2^32, too large for a 32-bit int, and is
  // refused like 1.5. 1e39 fits a double but not a float, whose largest value is about 3.4e38.
  // Touches count from 0, so a mistake in the second one is reported as Touch 1. A query with an
  // empty 'object' is still judged as a query, not as a message.
  const Case cases[] = {
      {"[1]", "Line must be a JSON object, got an array."},
      {R"("hello")", "Line must be a JSON object, got a string."},
      {"42", "Line must be a JSON object, got a number."},
      {"{}",
       "Line is neither a message ('object', 'method'), an input event ('input'), a query ('query') nor a quit command "
       "('quit')."},
      {R"({"quit":false})", "Quit command needs \"quit\": true."},
      {R"({"query":"objects","id":1})", "Unknown query \"objects\"; expected \"scene\"."},
      {R"({"query":"scene"})", "Scene query needs an 'id', a number or a string."},
      {R"({"query":"scene","id":[1]})", "Scene query needs an 'id', a number or a string."},
      {R"({"query":"scene","id":1,"object":""})", "Scene query 'object' must be a non-empty string when present."},
      {R"({"quit":1})", "Quit command needs \"quit\": true."},
      {R"({"method":"B"})", "Message needs a non-empty string 'object'."},
      {R"({"object":"","method":"B"})", "Message needs a non-empty string 'object'."},
      {R"({"object":5,"method":"B"})", "Message needs a non-empty string 'object'."},
      {R"({"object":"A"})", "Message needs a non-empty string 'method'."},
      {R"({"object":"A","method":""})", "Message needs a non-empty string 'method'."},
      {R"({"object":"A","method":"B","arg":null})",
       "Message 'arg' must be a string, a number or an object when present, got null."},
      {R"({"object":"A","method":"B","arg":[1]})",
       "Message 'arg' must be a string, a number or an object when present, got an array."},
      {R"({"object":"A","method":"B","arg":true})",
       "Message 'arg' must be a string, a number or an object when present, got a boolean."},
      {R"({"object":"A","method":"B","id":null})", "Line 'id' must be a number or a string when present, got null."},
      {R"({"input":"key","key":"W","down":true,"id":[1]})",
       "Line 'id' must be a number or a string when present, got an array."},
      {R"({"object":"A","method":"B","arg":1e39})",
       "Message 'arg' is a number beyond single precision; send at most 3.4e38 in size."},
      {R"({"object":"A","method":"B","arg":-1e39})",
       "Message 'arg' is a number beyond single precision; send at most 3.4e38 in size."},
      {R"({"input":"foo"})", "Unknown input kind 'foo'; expected touch, mouse, key, axis or text."},
      {R"({"input":3})", "Input kind must be a string; expected touch, mouse, key, axis or text."},
      {R"({"input":"touch"})", "Touch event needs an array 'touches'."},
      {R"({"input":"touch","touches":{}})", "Touch event needs an array 'touches'."},
      {R"({"input":"touch","touches":[3]})", "Touch 0 must be an object, got a number."},
      {R"({"input":"touch","touches":[{"phase":"began","x":1,"y":2}]})", "Touch 0 needs an integer 'id'."},
      {R"({"input":"touch","touches":[{"id":1.5,"phase":"began","x":1,"y":2}]})", "Touch 0 needs an integer 'id'."},
      {R"({"input":"touch","touches":[{"id":4294967296,"phase":"began","x":1,"y":2}]})",
       "Touch 0 needs an integer 'id'."},
      {R"({"input":"touch","touches":[{"id":0,"x":1,"y":2}]})", "Touch 0 needs a string 'phase'."},
      {R"({"input":"touch","touches":[{"id":0,"phase":"x","x":1,"y":2}]})",
       "Touch phase 'x' is not one of began, moved, stationary, ended, canceled."},
      {R"({"input":"touch","touches":[{"id":0,"phase":"Began","x":1,"y":2}]})",
       "Touch phase 'Began' is not one of began, moved, stationary, ended, canceled."},
      {R"({"input":"touch","touches":[{"id":0,"phase":"began","x":1,"y":2},{"id":1,"phase":"ended","y":2}]})",
       "Touch 1 needs a number 'x'."},
      {R"({"input":"touch","touches":[{"id":0,"phase":"began","x":1,"y":"2"}]})", "Touch 0 needs a number 'y'."},
      {R"({"input":"touch","touches":[{"id":0,"phase":"began","x":1e300,"y":2}]})", "Touch 0 needs a number 'x'."},
      {R"({"input":"touch","touches":[{"id":0,"phase":"began","x":1,"y":2,"dx":"1"}]})",
       "Touch 0 'dx' must be a number when present, got a string."},
      {R"({"input":"touch","touches":[{"id":0,"phase":"began","x":1,"y":2,"dy":null}]})",
       "Touch 0 'dy' must be a number when present, got null."},
      {R"({"input":"touch","touches":[{"id":0,"phase":"moved","x":1,"y":2,"dx":1}]})",
       "Touch 0 needs both 'dx' and 'dy' or neither."},
      {R"({"input":"text","submit":true})", "Text event needs a string 'text'."},
      {R"({"input":"text","text":5})", "Text event needs a string 'text'."},
      {R"({"input":"text","text":"a","submit":"yes"})",
       "Text event 'submit' must be a boolean when present, got a string."},
      {R"({"input":"mouse","button":3,"down":true})", "Mouse 'button' must be 0, 1 or 2, got 3."},
      {R"({"input":"mouse","button":-1,"down":true})", "Mouse 'button' must be 0, 1 or 2, got -1."},
      {R"({"input":"mouse","button":"left","down":true})", "Mouse 'button' must be 0, 1 or 2, got \"left\"."},
      {R"({"input":"mouse","button":0})", "Mouse event with 'button' needs a boolean 'down'."},
      {R"({"input":"mouse","button":0,"down":1})", "Mouse event with 'button' needs a boolean 'down'."},
      {R"({"input":"mouse","down":true})", "Mouse event with 'down' needs a 'button' of 0, 1 or 2."},
      {R"({"input":"mouse","x":1})", "Mouse event needs both 'x' and 'y' or neither."},
      {R"({"input":"mouse","y":1})", "Mouse event needs both 'x' and 'y' or neither."},
      {R"({"input":"mouse","x":"1","y":1})", "Mouse 'x' must be a number when present, got a string."},
      {R"({"input":"mouse","wheel":true})", "Mouse 'wheel' must be a number when present, got a boolean."},
      {R"({"input":"key","down":true})", "Key event needs a non-empty string 'key'."},
      {R"({"input":"key","key":"","down":true})", "Key event needs a non-empty string 'key'."},
      {R"({"input":"key","key":"W"})", "Key event needs a boolean 'down'."},
      {R"({"input":"key","key":"W","down":"yes"})", "Key event needs a boolean 'down'."},
      {R"({"input":"axis","value":1})", "Axis event needs a non-empty string 'name'."},
      {R"({"input":"axis","name":"Mouse X"})", "Axis event needs a number 'value'."},
      {R"({"input":"axis","name":"Mouse X","value":"0.5"})", "Axis event needs a number 'value'."},
  };
  for (const Case& c : cases) {
    auto outcome = app::ParseInboundLine(c.line);
    // A mistake must leave no partly filled event behind, even when the first touch in a list is
    // good and only the second is not.
    EXPECT_FALSE(outcome.line) << c.line;
    EXPECT_EQ(outcome.error, c.error) << c.line;
  }
}

// The id is read whatever the line's shape, so an error can be answered under it;
// a line that is not a JSON object has none.
TEST(HostProtocolParse, TheIdOfALineIsKeptForItsAnswer) {
  // The expected ids are JSON text, not decoded values: the number stays 7 and the string keeps
  // its quotes as "m-1", so the number 7 and the string "7" remain apart in a reply. A boolean id
  // counts as none, and so does an id nested in an array.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"object":"A","method":"B","id":7})", "7"},
      {R"({"object":"A","method":"B","id":"m-1"})", R"("m-1")"},
      {R"({"object":"A","method":"B","id":-2.5})", "-2.5"},
      {R"({"query":"scene","id":"q"})", R"("q")"},
      {R"({"input":"key","key":"W","down":true,"id":3})", "3"},
      {R"({"input":"joystick","id":4})", "4"},                   // an unknown shape
      {R"({"object":"A","id":5})", "5"},                         // a message without its method
      {R"({"object":"A","method":"B","arg":[1],"id":6})", "6"},  // an argument of the wrong kind
      {R"({"object":"A","method":"B"})", std::nullopt},
      {R"({"object":"A","method":"B","id":true})", std::nullopt},
      {R"([{"id":1}])", std::nullopt},
      {R"({"id":1,)", std::nullopt},  // not JSON: nothing can be trusted to be its id
      {"", std::nullopt},
  };
  for (const auto& [line, id] : cases) EXPECT_EQ(app::ParseInboundLine(line).id, id) << line;
}

// The id goes in as it stands, being JSON already, while the error is plain text that gets quoted
// and escaped. Escaping the id as well would put quote marks inside "m-1", and it would no longer
// equal the id that was sent.
TEST(HostProtocolFormat, ErrorAnswersEchoTheId) {
  EXPECT_EQ(app::FormatErrorReply("7", "No \"x\"."), R"({"reply":7,"error":"No \"x\"."})");
  EXPECT_EQ(app::FormatErrorReply(R"("m-1")", "E."), R"({"reply":"m-1","error":"E."})");
}

// The details come from the JSON library, so only the frame is checked: the fixed opening, no
// exception tag, and a closing full stop.
TEST(HostProtocolParse, BrokenJsonNamesTheProblem) {
  // The last two rows look complete but hold a byte that JSON forbids in a string: 0xff never
  // occurs in UTF-8, and the control character 0x01 must be escaped. The fourth is a whole object
  // followed by more text, which a parser that stops at the closing brace would accept.
  const std::string lines[] = {
      "{", "{\"object\":\"A\",", "not json", "{\"object\":\"A\"} trailing", "{\"a\":\"\xff\"}", "{\"a\":\"\x01\"}",
  };
  for (const std::string& line : lines) {
    auto outcome = app::ParseInboundLine(line);
    EXPECT_FALSE(outcome.line) << line;
    EXPECT_TRUE(outcome.error.starts_with("Line is not valid JSON: parse error")) << outcome.error;
    // nlohmann's own messages open with a tag such as [json.exception.parse_error.101], which has
    // to be cut off.
    EXPECT_EQ(outcome.error.find("json.exception"), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.error.back(), '.') << outcome.error;
  }
}

TEST(HostProtocolParse, DeepNestingIsRefusedBeforeParsing) {
  // The first line is balanced and would be valid JSON but for the limit. The second is never
  // closed, so a parser would call it broken; getting the depth sentence instead shows that depth
  // is judged first.
  const std::string deep[] = {
      R"({"object":"A","method":"M","arg":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
      std::string(1'000'000, '{'),
  };
  for (const std::string& line : deep) {
    auto outcome = app::ParseInboundLine(line);
    EXPECT_FALSE(outcome.line);
    EXPECT_EQ(outcome.error, "Line nests arrays and objects deeper than 128 levels.");
  }
  // Brackets inside a string are text, not nesting. This line is one level deep however many it
  // holds, so the depth count has to take quotes into account.
  EXPECT_TRUE(
      app::ParseInboundLine(
          R"({"object":"A","method":"M","arg":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})")
          .line);
}

// Comparing the full output fixes the key order, call before args, and the absence of spaces. An
// empty list is still written as [].
TEST(HostProtocolFormat, HostCallsAreOneLineOfJson) {
  struct Case {
    std::string method;
    std::vector<std::string> args;
    std::string expected;
  };
  // The Control text gives its length, 4, because a constructor without it would stop at the NUL.
  // Bytes that are not valid UTF-8 become U+FFFD, written ef bf bd: ff and fe give one each, while
  // e4 bd, the start of a cut-off three-byte character, gives one for both. The method name is
  // treated the same way.
  const Case cases[] = {
      {"UnityAppNotice", {}, R"({"call":"UnityAppNotice","args":[]})"},
      {"UnityAppNewParagraph", {"播放完成"}, R"({"call":"UnityAppNewParagraph","args":["播放完成"]})"},
      {"UnityCall", {"a", "", "c"}, R"({"call":"UnityCall","args":["a","","c"]})"},
      {"Quote", {"say \"hi\""}, R"({"call":"Quote","args":["say \"hi\""]})"},
      {"Path", {"C:\\rooms\\1"}, R"({"call":"Path","args":["C:\\rooms\\1"]})"},
      {"Lines", {"one\ntwo\r\tend"}, R"({"call":"Lines","args":["one\ntwo\r\tend"]})"},
      {"Control", {std::string("a\0b\x1f", 4)}, R"({"call":"Control","args":["a\u0000b\u001f"]})"},
      {"Broken",
       {"ok\xff\xfe!", "\xe4\xbd"},
       "{\"call\":\"Broken\",\"args\":[\"ok\xef\xbf\xbd\xef\xbf\xbd!\",\"\xef\xbf\xbd\"]}"},
      {"方法\xc3", {}, "{\"call\":\"方法\xef\xbf\xbd\",\"args\":[]}"},
  };
  for (const Case& c : cases) {
    std::string line = app::FormatHostCall(c.method, c.args);
    EXPECT_EQ(line, c.expected);
    // A raw newline would split the call in two for a reader that takes one line at a time.
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

TEST(HostProtocolFormat, ValidTextSurvivesTheRoundTrip) {
  // The first argument ends in a backslash and an n, not a newline, and must not turn into one.
  // The second looks like JSON but has to stay a string. All four are valid UTF-8, so nothing may
  // be replaced.
  const std::vector<std::string> args = {"弹幕：\"你好\"\\n", "{\"likes\":3}", "\x7f tab\t", "😀"};
  auto parsed = nlohmann::json::parse(app::FormatHostCall("UnityBarrage", args));
  EXPECT_EQ(parsed["call"], "UnityBarrage");
  EXPECT_EQ(parsed["args"].get<std::vector<std::string>>(), args);
}

}  // namespace

// The line breaks off inside a string, where nlohmann's message normally quotes the last text it
// read. That part has to go, while the position stays so that the break can still be found.
TEST(HostProtocolParse, BrokenJsonNeverQuotesTheLine) {
  // A cut-off launch message: the error must not carry the token it holds.
  const std::string line = R"({"object":"LoadScene","method":"Model_url","arg":"{\"token\":\"s3cr3t-t0ken)";
  auto outcome = app::ParseInboundLine(line);
  EXPECT_FALSE(outcome.line);
  EXPECT_EQ(outcome.error.find("s3cr3t"), std::string::npos) << outcome.error;
  // Guards against dropping too much: an error cut down to its opening words would pass the check
  // above.
  EXPECT_NE(outcome.error.find("line 1"), std::string::npos) << outcome.error;
}
