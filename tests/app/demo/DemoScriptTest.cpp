/*
 * Feeds demo script JSON to ParseDemoScript and compares the steps, timeouts, settings and error
 * texts that come out. On a mistake the parser's result tests false and the error string gets a
 * sentence that names the script. ReadDemoScript does the same for a file on disk, and LaunchText
 * later turns the parsed launch object back into text with the data folder filled in. The last
 * test reads the shipped script, so an edit to that asset can fail here without any code change.
 */
#include <app/demo/DemoScript.h>

#include <gtest/gtest.h>

namespace {

// A label, not a file to open: ParseDemoScript takes its text from the first argument and quotes
// this name in its messages.
constexpr char kSource[] = "s.json";

TEST(DemoScript, ReadsStepsInTimeOrderWithTheirArguments) {
  std::string error;
  // The steps stand out of order and hold two ties: 2, 0.5, 2, 3, 3 must come out as B, A, C,
  // Size, Place.
  auto script = app::ParseDemoScript(R"({
      "launch": {"token": "t", "roomId": "1001"},
      "steps": [
        {"at": 2, "object": "A", "method": "Later"},
        {"at": 0.5, "object": "B", "method": "Json", "arg": {"Items": [{"code": "tv_1"}]}},
        {"at": 2, "object": "C", "method": "SameTime", "arg": "text"},
        {"at": 3, "object": "D", "method": "Size", "arg": 40},
        {"at": 3, "object": "D", "method": "Place", "arg": -1.5}
      ],
      "exit": {"at": 3.5, "object": "OutScene", "method": "GetExit"},
      "startTimeout": 30})",
                                     kSource, &error);
  ASSERT_TRUE(script) << error;
  // An object argument is kept as compact JSON text, so the spaces of the source are gone. A step
  // without "arg" equals one with an empty argument.
  const std::vector<app::DemoStep> expected = {
      {0.5, "B", "Json", R"({"Items":[{"code":"tv_1"}]})"},
      {2, "A", "Later", {}},
      {2, "C", "SameTime", "text"},  // equal times keep the file's order
      {3, "D", "Size", 40},          // numbers are sent as numbers
      {3, "D", "Place", -1.5f},
  };
  EXPECT_EQ(script->steps, expected);
  // The exit is held apart from the steps, so it does not appear in the list above.
  EXPECT_EQ(script->exit, (app::DemoStep{3.5, "OutScene", "GetExit", {}}));
  EXPECT_EQ(script->startTimeout, 30);
  EXPECT_EQ(script->awakeTimeout, 10);  // defaults stay
  EXPECT_EQ(script->exitTimeout, 5);
}

TEST(DemoScript, MistakesNameTheScriptAndTheKey) {
  // Each text goes wrong in one place and is valid otherwise, so one check alone can produce the
  // message. Steps count from 1 in messages. 1e39 fits a double but lies above the largest float,
  // about 3.4e38.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "Demo script 's.json' is not valid JSON."},
      {"[]", "Demo script 's.json' must be a JSON object."},
      {R"({"exit": {"at": 1, "object": "O", "method": "M"}})", "Demo script 's.json' needs an object 'launch'"},
      {R"({"launch": {}})", "Demo script 's.json' needs an 'exit' step"},
      {R"({"launch": {}, "exit": {"at": 1, "object": "O", "method": "M"}, "step": []})",
       "Demo script 's.json' has unknown key 'step'; expected launch, steps, exit,"},
      {R"({"launch": {}, "steps": [{"object": "O", "method": "M"}], "exit": {"at": 1, "object": "O", "method": "M"}})",
       "Demo script 's.json' step 1 needs a number 'at' (seconds)."},
      {R"({"launch": {}, "steps": [{"at": -1, "object": "O", "method": "M"}], "exit": {"at": 1, "object": "O", "method": "M"}})",
       "Demo script 's.json' step 1 key 'at' must be a number of seconds, 0 or more."},
      {R"({"launch": {}, "steps": [{"at": 1, "object": "", "method": "M"}], "exit": {"at": 1, "object": "O", "method": "M"}})",
       "Demo script 's.json' step 1 needs a non-empty string 'object'."},
      {R"({"launch": {}, "steps": [{"at": 1, "object": "O", "method": "M", "args": "x"}], "exit": {"at": 1, "object": "O", "method": "M"}})",
       "Demo script 's.json' step 1 has unknown key 'args'"},
      {R"({"launch": {}, "steps": [{"at": 1, "object": "O", "method": "M", "arg": 1e39}], "exit": {"at": 1, "object": "O", "method": "M"}})",
       "Demo script 's.json' step 1 'arg' is a number beyond single precision."},
      {R"({"launch": {}, "steps": [{"at": 9, "object": "O", "method": "M"}], "exit": {"at": 1, "object": "O", "method": "M"}})",
       "Demo script 's.json' exit comes at 1 s, before its last step at 9 s."},
      {R"({"launch": {}, "exit": {"at": 1, "object": "O", "method": "M"}, "startTimeout": "60"})",
       "Demo script 's.json' key 'startTimeout' must be a number of seconds"},
      {R"({"launch": {}, "exit": {"at": 1, "object": "O", "method": "M"}, "settings": "packed"})",
       "Demo script 's.json' key 'settings' must be an object of config file keys."},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(app::ParseDemoScript(text, kSource, &error)) << text;
    // Compares the start of the error, so a row may leave off the tail, such as the rest of the
    // known keys. substr clips at the end, so a shorter error fails the comparison without
    // throwing.
    EXPECT_EQ(error.substr(0, std::string(message).size()), message) << error;
  }
  std::string error;
  EXPECT_FALSE(app::ReadDemoScript("/nonexistent/script.json", &error));
  EXPECT_EQ(error, "Demo script '/nonexistent/script.json' could not be read; pass --script FILE.");
}

TEST(DemoScript, StepsMayCarryAnInputLineOrShowAnObject) {
  std::string error;
  auto script = app::ParseDemoScript(R"({
      "launch": {},
      "steps": [
        {"at": 1, "input": {"input": "touch", "touches": [{"id": 0, "phase": "began", "x": 3, "y": 4}]}},
        {"at": 2, "show": "Main Camera"}
      ],
      "exit": {"at": 3, "object": "OutScene", "method": "GetExit"}})",
                                     kSource, &error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->steps.size(), 2u);
  // The input object is kept as JSON text and parsed again here, so key order and spacing do not
  // matter.
  EXPECT_EQ(nlohmann::json::parse(script->steps[0].input)["touches"][0]["x"], 3);
  EXPECT_TRUE(script->steps[0].object.empty());
  EXPECT_EQ(script->steps[1].show, "Main Camera");

  // The second row would be a valid host message, but a message is not an input line and is
  // refused under 'input'.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"at": 1, "input": {"input": "touch"}})",
       "Demo script 's.json' step 1 'input' must be an input line of the host protocol: "},
      {R"({"at": 1, "input": {"object": "A", "method": "B"}})",
       "Demo script 's.json' step 1 'input' must be an input line"},
      {R"({"at": 1, "input": "text"})", "Demo script 's.json' step 1 'input' must be an input line"},
      {R"({"at": 1, "show": ""})", "Demo script 's.json' step 1 needs a non-empty string 'show'."},
      {R"({"at": 1, "show": "A", "object": "B", "method": "C"})",
       "Demo script 's.json' step 1 is a message, an input line or a show step, not several."},
  };
  for (const auto& [step, message] : bad) {
    // Wraps the step in an otherwise valid script. The exit at 5 s lies after the step at 1 s, so
    // the check on the exit time cannot be what fails.
    std::string text =
        std::string(R"({"launch": {}, "steps": [)") + step + R"(], "exit": {"at": 5, "object": "O", "method": "M"}})";
    EXPECT_FALSE(app::ParseDemoScript(text, kSource, &error)) << step;
    EXPECT_EQ(error.substr(0, std::string(message).size()), message) << error;
  }
  // A show step is accepted among the steps but not as the exit, which has to send a message.
  EXPECT_FALSE(app::ParseDemoScript(R"({"launch": {}, "exit": {"at": 5, "show": "A"}})", kSource, &error));
  EXPECT_EQ(error, "Demo script 's.json' exit must be a message (the exit button press).");
}

TEST(DemoScript, LaunchTextFillsInTheDataFolderAsJson) {
  std::string error;
  auto script = app::ParseDemoScript(
      R"({"launch": {"path": "{dataDir}/device", "nested": ["{dataDir}"], "userName": "data"},
          "exit": {"at": 0, "object": "O", "method": "M"}})",
      kSource, &error);
  ASSERT_TRUE(script) << error;
  // A folder name with a quote stays one JSON string.
  auto launch = nlohmann::json::parse(app::LaunchText(*script, "/tmp/a \"b\""));
  // The quotes in the folder name would end the JSON string early if pasted in raw, and the parse
  // above would throw.
  EXPECT_EQ(launch["path"], "/tmp/a \"b\"/device");
  // The placeholder is replaced inside arrays too, while a text without it, such as userName,
  // stays as written.
  EXPECT_EQ(launch["nested"][0], "/tmp/a \"b\"");
  EXPECT_EQ(launch["userName"], "data");
}

TEST(DemoScript, TheShippedScriptIsValidAndEndsWithTheExitButton) {
  std::string error;
  auto script = app::ReadDemoScript(std::string(VSTUDIO_TEST_ASSETS) + "/demo/script.json", &error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->exit.object, "OutScene");
  EXPECT_EQ(script->exit.method, "GetExit");
  for (const char* key : {"token", "tokenLabel", "roomId", "path"}) {
    EXPECT_TRUE(script->launch.contains(key)) << key;
  }
  // Reading leaves the placeholder in place; LaunchText fills it in once the data folder is known.
  EXPECT_NE(script->launch["path"].get<std::string>().find("{dataDir}"), std::string::npos);
  // Compares the whole settings object, so one more key in the shipped script fails this line.
  EXPECT_EQ(script->settings, nlohmann::json({{"barrageLayout", "packed"}})) << "the busy room's barrage";
}

}  // namespace
