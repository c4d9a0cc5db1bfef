/*
 * Feeds lines of JSON to app::InboundDispatcher and checks the outcome, the error text, the log
 * and the effect on a running engine. A message line calls its handler during Dispatch itself,
 * while an input line is queued and shows up in the engine's input at the next Tick. Scene
 * queries, and errors about lines that carry an id, are answered through the reply sink once one
 * is set. The dispatcher numbers its lines from 1 and puts the number in its error texts, so an
 * expected number depends on how many lines went before.
 */
#include <app/host/InboundDispatcher.h>

#include <tests/support/TempDir.h>
#include <tests/support/TestClock.h>

#include <engine/core/GameObject.h>
#include <engine/core/SceneManager.h>
#include <runtime/bridge/RecordingHost.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

// Records the calls it gets, so a test can tell which handler ran and with what value. It is added
// by hand to 'Target' and, in the form test, created from scene JSON by its type name.
class Receiver : public engine::Component {
  VSTUDIO_COMPONENT(Receiver)
 public:
  // Messages and the scene's onClick and onEndEdit refer to these names. The parameter types
  // decide which arguments fit: text for Take, none for Ping, a whole number for Size, a whole or
  // fractional one for Place.
  static void Bind(engine::Handlers<Receiver>& h) {
    h.Add("Take", &Receiver::Take);
    h.Add("Ping", &Receiver::Ping);
    h.Add("Size", &Receiver::Size);
    h.Add("Place", &Receiver::Place);
  }
  void Take(const std::string& text) { taken.push_back(text); }
  void Ping() { ++pings; }
  void Size(int n) { sizes.push_back(n); }
  void Place(float x) { places.push_back(x); }

  std::vector<std::string> taken;
  int pings = 0;
  std::vector<int> sizes;
  std::vector<float> places;
};

class InboundDispatcherTest : public ::testing::Test {
 protected:
  // The capture sink is attached before the runtime exists, so lines logged during its creation
  // are caught as well. The dispatcher comes last because it is built on the finished runtime.
  void SetUp() override {
    capture = std::make_shared<platform::CaptureSink>();
    auto logger = std::make_shared<platform::Logger>();
    logger->AddSink(capture);
    runtime::RuntimeOptions options;
    // The form test later writes its scene below this folder, where the runtime looks for scenes.
    options.assetsDir = dir.Path();
    options.dataDir = dir.File("data");
    options.logger = logger;
    options.host = std::make_shared<runtime::RecordingHost>();
    options.firstScene = "";
    std::string error;
    rt = runtime::Runtime::Create(std::move(options), &error);
    // A failed ASSERT leaves SetUp before rt is dereferenced, and gtest then skips the test body.
    ASSERT_TRUE(rt) << error;
    receiver = rt->engine().CreateObject("Target")->AddComponent<Receiver>();
    dispatcher = std::make_unique<app::InboundDispatcher>(*rt);
  }

  // Members are destroyed in reverse order: the dispatcher goes before the runtime it was built
  // on, and the folder goes last, after the runtime that used it.
  testsupport::TempDir dir;
  std::shared_ptr<platform::CaptureSink> capture;
  std::unique_ptr<runtime::Runtime> rt;
  Receiver* receiver = nullptr;
  std::unique_ptr<app::InboundDispatcher> dispatcher;
};

using Outcome = app::InboundDispatcher::Outcome;

TEST_F(InboundDispatcherTest, MessagesReachTheirHandlerAtOnce) {
  // The argument is JSON inside a JSON string. One level of escaping is undone, and the handler
  // gets the inner JSON as plain text.
  EXPECT_EQ(dispatcher->Dispatch(R"({"object": "Target", "method": "Take", "arg": "{\"a\": \"中文\"}"})"),
            Outcome::Delivered);
  EXPECT_EQ(dispatcher->Dispatch(R"({"object": "Target", "method": "Ping"})"), Outcome::Delivered);
  // Before any frame: a message is not held for the next one.
  EXPECT_EQ(receiver->taken, std::vector<std::string>{R"({"a": "中文"})"});
  EXPECT_EQ(receiver->pings, 1);
  EXPECT_EQ(dispatcher->error(), "");
}

TEST_F(InboundDispatcherTest, NumbersReachIntAndFloatHandlers) {
  // The JSON type must fit the handler, and nothing is rounded or parsed to make it fit: 2.5 is
  // not cut to 2, and "36" is not read as 36.
  const std::pair<const char*, Outcome> lines[] = {
      {R"({"object": "Target", "method": "Size", "arg": 36})", Outcome::Delivered},
      {R"({"object": "Target", "method": "Place", "arg": -12.5})", Outcome::Delivered},
      {R"({"object": "Target", "method": "Place", "arg": 7})", Outcome::Delivered},  // a whole number too
      {R"({"object": "Target", "method": "Size", "arg": 2.5})", Outcome::Undelivered},
      {R"({"object": "Target", "method": "Size", "arg": "36"})", Outcome::Undelivered},  // strings stay strings
      {R"({"object": "Target", "method": "Take", "arg": 36})", Outcome::Undelivered},
  };
  for (const auto& [line, outcome] : lines) EXPECT_EQ(dispatcher->Dispatch(line), outcome) << line;
  // Refused lines must not have called the handler: of three Size lines, just the first one's 36
  // arrived.
  EXPECT_EQ(receiver->sizes, std::vector<int>{36});
  EXPECT_EQ(receiver->places, (std::vector<float>{-12.5f, 7.0f}));
  EXPECT_TRUE(receiver->taken.empty());
}

TEST_F(InboundDispatcherTest, UndeliveredMessagesAreReportedAndTheRuntimeGoesOn) {
  // This line and the 'Missing' one below are well formed, hence Undelivered and not Rejected.
  // Here no object has the name; there the object exists but has no such handler.
  EXPECT_EQ(dispatcher->Dispatch(R"({"object": "Nobody", "method": "Take", "arg": "x"})"), Outcome::Undelivered);
  EXPECT_EQ(dispatcher->error(), "Input line 1: Take was not delivered, no active object is named 'Nobody'.");
  EXPECT_TRUE(capture->Contains(dispatcher->error()));

  EXPECT_EQ(dispatcher->Dispatch(R"({"object": "Target", "method": "Missing"})"), Outcome::Undelivered);
  EXPECT_TRUE(capture->ContainsSubstring("Missing has no receiver"));

  EXPECT_EQ(dispatcher->Dispatch(R"({"object": "Target", "method": "Take", "arg": "after"})"), Outcome::Delivered);
  EXPECT_EQ(receiver->taken, std::vector<std::string>{"after"});
}

TEST_F(InboundDispatcherTest, BadLinesAreLoggedWithTheirNumberAndSkipped) {
  // These lines break the expected format and are rejected before a handler runs. In the last row
  // the brackets and quotes match, but the byte 0xff never occurs in valid UTF-8, so the parse
  // fails.
  const std::pair<std::string, std::string> bad[] = {
      {"not json", "Line is not valid JSON"},
      {"[1, 2]", "Line must be a JSON object, got an array."},
      {R"({"object": "Target"})", "Message needs a non-empty string 'method'."},
      {R"({"object": "Target", "method": "Take", "arg": [5]})",
       "Message 'arg' must be a string, a number or an object when present"},
      {R"({"input": "touch", "touches": [{"id": 0, "phase": "tapped", "x": 1, "y": 2}]})", "Touch phase 'tapped'"},
      {R"({"input": "joystick"})", "Unknown input kind 'joystick'"},
      {R"({"quit": false})", "Quit command needs \"quit\": true."},
      {std::string("{\"object\": \"Target\", \"method\": \"Take\", \"arg\": \"\xff\"}"), "Line is not valid JSON"},
  };
  long line = 0;
  for (const auto& [text, reason] : bad) {
    ++line;
    SCOPED_TRACE(text);
    EXPECT_EQ(dispatcher->Dispatch(text), Outcome::Rejected);
    std::string prefix = "Input line " + std::to_string(line) + " skipped: " + reason;
    EXPECT_EQ(dispatcher->error().substr(0, prefix.size()), prefix) << dispatcher->error();
    EXPECT_TRUE(capture->Contains(dispatcher->error()));
  }
  // A line of spaces and the quit command are not errors, and each has an outcome of its own.
  EXPECT_EQ(dispatcher->Dispatch("   "), Outcome::Blank);
  EXPECT_EQ(dispatcher->Dispatch(R"({"quit": true})"), Outcome::Quit);
  EXPECT_TRUE(receiver->taken.empty());
}

TEST_F(InboundDispatcherTest, InputEventsDriveTheNextFrame) {
  engine::Input& input = rt->engine().input();
  // Three input lines go in before a single Tick, and that one frame has to show the touch, the
  // key and the axis together.
  ASSERT_EQ(dispatcher->Dispatch(
                R"({"input": "touch", "touches": [{"id": 3, "phase": "began", "x": 10, "y": 20, "dx": 1, "dy": -2}]})"),
            Outcome::Delivered);
  ASSERT_EQ(dispatcher->Dispatch(R"({"input": "key", "key": "W", "down": true})"), Outcome::Delivered);
  ASSERT_EQ(dispatcher->Dispatch(R"({"input": "axis", "name": "Horizontal", "value": -0.5})"), Outcome::Delivered);
  EXPECT_EQ(input.touchCount(), 0);  // queued, not yet applied
  rt->Tick(testsupport::kFrameSeconds);
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).fingerId, 3);
  EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Began);
  EXPECT_EQ(input.GetTouch(0).position, engine::Vec2(10, 20));
  EXPECT_EQ(input.GetTouch(0).deltaPosition, engine::Vec2(1, -2));
  EXPECT_TRUE(input.GetKeyDown("W"));
  EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), -0.5f);

  // Every phase maps to its own engine phase.
  const std::pair<const char*, engine::TouchPhase> phases[] = {
      {"moved", engine::TouchPhase::Moved},
      {"stationary", engine::TouchPhase::Stationary},
      {"ended", engine::TouchPhase::Ended},
  };
  // Runs one Tick per phase. A touch that ended is still listed in the frame in which it ends, so
  // the count is 1 there too.
  for (const auto& [name, phase] : phases) {
    std::string line =
        std::string(R"({"input": "touch", "touches": [{"id": 3, "phase": ")") + name + R"(", "x": 12, "y": 24}]})";
    ASSERT_EQ(dispatcher->Dispatch(line), Outcome::Delivered);
    rt->Tick(testsupport::kFrameSeconds);
    ASSERT_EQ(input.touchCount(), 1) << name;
    EXPECT_EQ(input.GetTouch(0).phase, phase) << name;
  }
  // Canceled is checked on the conversion itself, with no JSON line or frame in between. std::get
  // throws if the result is another kind of input, and at(0) throws if the touch got lost.
  auto canceled = app::ToEngineInput(app::TouchEvent{{{1, engine::TouchPhase::Canceled, 0, 0, 0, 0}}});
  ASSERT_TRUE(canceled);
  EXPECT_EQ(std::get<engine::TouchInput>(*canceled).touches.at(0).phase, engine::TouchPhase::Canceled);

  // The position is sent one frame before the press, so the press line, which has no x and y, can
  // show whether the pointer stays at (300, 400).
  ASSERT_EQ(dispatcher->Dispatch(R"({"input": "mouse", "x": 300, "y": 400})"), Outcome::Delivered);
  rt->Tick(testsupport::kFrameSeconds);
  ASSERT_EQ(dispatcher->Dispatch(R"({"input": "mouse", "button": 1, "down": true, "wheel": 2})"), Outcome::Delivered);
  ASSERT_EQ(dispatcher->Dispatch(R"({"input": "key", "key": "W", "down": false})"), Outcome::Delivered);
  rt->Tick(testsupport::kFrameSeconds);
  EXPECT_EQ(input.mousePosition(), engine::Vec2(300, 400));  // a press without a position keeps the pointer
  EXPECT_TRUE(input.GetMouseButtonDown(1));
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse ScrollWheel"), 2.0f);
  // W has been down since the first Tick of this test, so its release is seen as an up event, and
  // the key no longer counts as held in that same frame.
  EXPECT_TRUE(input.GetKeyUp("W"));
  EXPECT_FALSE(input.GetKey("W"));
}

TEST_F(InboundDispatcherTest, HostTouchesClickButtonsAndHostTextFillsTheFocusedField) {
  // Screen 1000 x 1000: the button at (200, 500), the field at (800, 500).
  std::filesystem::create_directories(dir.File("scenes"));
  // The folder has to exist first, as ofstream does not create it. The stream is a temporary that
  // closes at the end of the statement, so the file is complete before LoadScene reads it.
  // Positions count from the middle of the canvas: 500 - 300 = 200 for the button and 500 + 300 =
  // 800 for the field.
  std::ofstream(dir.File("scenes/Form.json")) << R"({"name": "Form", "objects": [
    {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
      {"name": "Send", "rect": {"anchoredPosition": [-300, 0]}, "components": [{"type": "Image"}, {"type": "Receiver"},
        {"type": "Button", "onClick": [{"target": "Canvas/Send", "method": "Ping"}]}]},
      {"name": "Comment", "rect": {"anchoredPosition": [300, 0]}, "components": [{"type": "Image"}, {"type": "Receiver"},
        {"type": "InputField", "onEndEdit": [{"target": "Canvas/Comment", "method": "Take"}]}]}]}]})";
  // Has to come before LoadScene, because the scene names "Receiver" as a component type.
  rt->engine().registry().Register<Receiver>();
  rt->engine().SetScreenSize(1000, 1000);
  ASSERT_TRUE(rt->engine().scenes().LoadScene("Form")) << capture->Joined();
  rt->Tick(testsupport::kFrameSeconds);
  // These are the receivers that the scene created on the button and the field, not the fixture's
  // own one on 'Target'.
  auto* send = rt->engine().Find("Canvas/Send")->GetComponent<Receiver>();
  auto* comment = rt->engine().Find("Canvas/Comment")->GetComponent<Receiver>();

  // The first touch goes down and up on the button; the release is 4 off in x and 2 in y and still
  // makes a click. The second touch gives the field the focus. The two text lines then add up, and
  // "submit" ends the edit, which sends the joined text to Take.
  const char* lines[] = {
      R"({"input": "touch", "touches": [{"id": 0, "phase": "began", "x": 200, "y": 500}]})",
      R"({"input": "touch", "touches": [{"id": 0, "phase": "ended", "x": 204, "y": 498}]})",
      R"({"input": "touch", "touches": [{"id": 1, "phase": "began", "x": 800, "y": 500}]})",
      R"({"input": "touch", "touches": [{"id": 1, "phase": "ended", "x": 800, "y": 500}]})",
      R"({"input": "text", "text": "你好"})",
      R"({"input": "text", "text": "!", "submit": true})",
  };
  for (const char* line : lines) {
    ASSERT_EQ(dispatcher->Dispatch(line), Outcome::Delivered) << line;
    // A frame after each line keeps press and release in separate frames.
    rt->Tick(testsupport::kFrameSeconds);
  }
  // One more frame without input: the click and the submit must not be repeated by it.
  rt->Tick(testsupport::kFrameSeconds);
  EXPECT_EQ(send->pings, 1);
  EXPECT_EQ(comment->taken, std::vector<std::string>{"你好!"});
}

}  // namespace

TEST_F(InboundDispatcherTest, SceneQueriesAreAnsweredOnTheReplySink) {
  EXPECT_EQ(dispatcher->Dispatch(R"({"query": "scene", "id": 7})"), Outcome::Rejected);  // nowhere to answer
  std::vector<std::string> replies;
  // The sink holds the vector by reference, so nothing may be dispatched after the vector goes out
  // of scope.
  dispatcher->SetReplySink([&](const std::string& line) { replies.push_back(line); });
  rt->engine().CreateObject("Child", &receiver->transform());

  // The id comes back as it was sent, number or string, so a host can match answers to queries.
  EXPECT_EQ(dispatcher->Dispatch(R"({"query": "scene", "id": 7})"), Outcome::Delivered);
  EXPECT_EQ(dispatcher->Dispatch(R"({"query": "scene", "id": "sub", "object": "Target/Child"})"), Outcome::Delivered);
  // A query that finds no object is still answered, which makes three replies for three lines.
  EXPECT_EQ(dispatcher->Dispatch(R"({"query": "scene", "id": 9, "object": "Nobody"})"), Outcome::Undelivered);
  ASSERT_EQ(replies.size(), 3u);
  auto whole = nlohmann::json::parse(replies[0]);
  EXPECT_EQ(whole["reply"], 7);
  EXPECT_EQ(whole["scene"]["objects"][0]["path"], "Target");
  EXPECT_EQ(whole["scene"]["objects"][0]["components"], nlohmann::json({"Receiver"}));
  auto sub = nlohmann::json::parse(replies[1]);
  EXPECT_EQ(sub["reply"], "sub");
  EXPECT_EQ(sub["scene"]["objects"].size(), 1u);
  // With "object" given, the description starts at that object and names its full path as the
  // root.
  EXPECT_EQ(sub["scene"]["root"], "Target/Child");
  // Compares the whole reply, so it must carry the error and no "scene" key.
  EXPECT_EQ(nlohmann::json::parse(replies[2]),
            nlohmann::json({{"reply", 9}, {"error", "No active object is named 'Nobody'."}}));
  EXPECT_TRUE(capture->ContainsSubstring("no active object is named 'Nobody'"));
}

// Each kind of mistake, on a line that carries an id, is answered under that
// id as well as logged with the line's number; the same lines without an id
// are only logged.
TEST_F(InboundDispatcherTest, ErrorsAboutALineWithAnIdAreAnsweredUnderIt) {
  std::vector<std::string> replies;
  dispatcher->SetReplySink([&](const std::string& line) { replies.push_back(line); });
  // The line lacks its opening brace, which is added together with the id. "logged" is what
  // follows "Input line N" in the log; "answered" is the full error in the reply, which has no
  // line number.
  struct Case {
    std::string line;  // without its id, which goes in front
    std::string logged;
    std::string answered;
  };
  const Case cases[] = {
      {R"("input": "joystick"})", " skipped: Unknown input kind 'joystick'",
       "Unknown input kind 'joystick'; expected touch, mouse, key, axis or text."},
      {R"("object": "Target", "method": "Take", "arg": [5]})", " skipped: Message 'arg' must be",
       "Message 'arg' must be a string, a number or an object when present, got an array."},
      {R"("object": "Nobody", "method": "Take", "arg": "x"})", ": Take was not delivered",
       "Take was not delivered, no active object is named 'Nobody'."},
      {R"("object": "Target", "method": "Missing"})", ": SendMessage Missing has no receiver!",
       "SendMessage Missing has no receiver! (object 'Target')"},
      {R"("object": "Target", "method": "Size", "arg": "36"})", ": Failed to call Size on Receiver of 'Target'",
       "Failed to call Size on Receiver of 'Target': it takes an integer, the message carries a string."},
  };
  long number = 0;
  // Each id is JSON source text: a quoted string, a bare number, or nothing for no id. With five
  // cases for each, the loops send 15 lines.
  for (const char* id : {R"("a-1")", "17", ""}) {
    for (const Case& c : cases) {
      // Doubled braces are literal ones to fmt, while the braces in the case's text come in as an
      // argument and are not read as a format. For 17 the first line is {"id": 17, "input":
      // "joystick"}.
      const std::string line = *id ? fmt::format(R"({{"id": {}, {})", id, c.line) : "{" + c.line;
      SCOPED_TRACE(line);
      replies.clear();
      capture->Clear();
      EXPECT_NE(dispatcher->Dispatch(line), Outcome::Delivered);
      // Not reset between ids, because the dispatcher's own count goes on as well.
      ++number;
      // Every error line about it names it, the engine's own included.
      const auto errors = capture->Texts(platform::LogLevel::Error);
      // Exactly one error: the engine and the dispatcher must not both log the same failure.
      ASSERT_EQ(errors.size(), 1u) << capture->Joined();
      EXPECT_TRUE(errors[0].starts_with(fmt::format("Input line {}{}", number, c.logged))) << errors[0];
      // Without an id nothing is sent, even though a sink is set.
      if (!*id) {
        EXPECT_TRUE(replies.empty());
        continue;
      }
      ASSERT_EQ(replies.size(), 1u);
      // Compared as parsed JSON, so key order does not matter. The id goes in unquoted, so 17 must
      // come back as a number, not as "17"; dump() adds the quotes and escapes that the message
      // needs.
      EXPECT_EQ(
          nlohmann::json::parse(replies[0]),
          nlohmann::json::parse(fmt::format(R"({{"reply": {}, "error": {}}})", id, nlohmann::json(c.answered).dump())));
    }
  }
  // A line that is not JSON has no id anyone can rely on: it is only logged.
  replies.clear();
  EXPECT_EQ(dispatcher->Dispatch(R"({"id": 3, "object": )"), Outcome::Rejected);
  EXPECT_TRUE(replies.empty());
  EXPECT_TRUE(
      dispatcher->error().starts_with(fmt::format("Input line {} skipped: Line is not valid JSON", number + 1)));
  // Lines that went well are not answered.
  EXPECT_EQ(dispatcher->Dispatch(R"({"id": 4, "object": "Target", "method": "Ping"})"), Outcome::Delivered);
  EXPECT_TRUE(replies.empty());
  EXPECT_EQ(receiver->pings, 1);
}

// A host in a language with JSON objects need not encode the launch JSON twice.
TEST_F(InboundDispatcherTest, AnObjectArgumentReachesAStringHandlerAsItsJsonText) {
  EXPECT_EQ(
      dispatcher->Dispatch(R"({"object": "Target", "method": "Take", "arg": {"roomId": "42", "a": ["中文", 1]}})"),
      Outcome::Delivered);
  ASSERT_EQ(receiver->taken.size(), 1u);
  // Both sides are parsed because the text the handler gets may order and space the keys
  // differently from the line.
  EXPECT_EQ(nlohmann::json::parse(receiver->taken[0]), nlohmann::json::parse(R"({"roomId": "42", "a": ["中文", 1]})"));
  // To a number handler it is text, as an encoded object always was.
  EXPECT_EQ(dispatcher->Dispatch(R"({"object": "Target", "method": "Size", "arg": {"n": 1}})"), Outcome::Undelivered);
  EXPECT_TRUE(receiver->sizes.empty());
}
