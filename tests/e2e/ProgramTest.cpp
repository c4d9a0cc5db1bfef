// `vstudio backend` and `vstudio run` as processes, speaking the host protocol
// the way a host application does.

#include <app/demo/DemoScript.h>
#include <app/protocol/HostProtocol.h>

#include <tests/support/ChildProcess.h>
#include <tests/support/TempDir.h>

#include <httplib.h>
#include <map>
#include <regex>

#include <platform/fs/FileSystem.h>
#include <platform/prefs/PrefStore.h>
#include <runtime/Runtime.h>
#include <runtime/common/PrefKeys.h>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using testsupport::ChildProcess;
using namespace std::chrono_literals;

const std::string kAssets = VSTUDIO_TEST_ASSETS;
// Upper bounds, not sleeps: Until and Query return as soon as the wanted line arrives, so a
// passing test does not spend them.
constexpr auto kLineWait = 30s;
// The longer bound is for steps that load the studio or play a whole demo or replay.
constexpr auto kStudioWait = 90s;

// A loopback port nobody listens on (it was free a moment ago).
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The braces leave sin_port at zero, which asks the kernel to choose a free port; getsockname
  // then reads back which one it chose.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Stays 0 when bind or getsockname fails, so the caller gets port 0 and not an error.
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  // The socket was bound but never listened, so once it is closed a connection to this port is
  // refused, as long as no other process takes the port in the meantime.
  return port;
}

// One call from the runtime to its host, read from a line such as {"call": "UnityAndroidStart",
// "args": ["..."]}. The arguments keep their order.
struct HostCall {
  std::string method;
  std::vector<std::string> args;
};

// A line of standard output must be a host call and nothing else.
std::optional<HostCall> ParseCall(const std::string& line) {
  // With exceptions off, malformed text gives a discarded value, for which is_object() is false,
  // so bad JSON and JSON of the wrong shape both end in the same nullopt.
  auto json = nlohmann::json::parse(line, nullptr, false);
  // The size test refuses extra keys: {"call": "X", "args": [], "id": 1} has three members and is
  // not a host call. Each contains() must come before its json[...] because operator[] on a
  // mutable object would insert a missing key.
  if (!json.is_object() || json.size() != 2 || !json.contains("call") || !json["call"].is_string() ||
      !json.contains("args") || !json["args"].is_array()) {
    return std::nullopt;
  }
  HostCall call{json["call"].get<std::string>(), {}};
  for (const auto& arg : json["args"]) {
    // A single argument that is not a string rejects the whole line; no shortened call is
    // returned.
    if (!arg.is_string()) return std::nullopt;
    call.args.push_back(arg.get<std::string>());
  }
  return call;
}

// Runs `vstudio backend` on a port the program picks and learns the address from its first line of
// output. A constructor cannot use the ASSERT macros, so a failed start shows as an empty url(),
// which each test checks before it starts a Runner.
class Backend {
 public:
  Backend() : process_({VSTUDIO_EXE, "backend", "--port", "0"}) {
    auto line = process_.ReadLine(kLineWait);
    const std::string prefix = "listening on ";
    if (line && line->starts_with(prefix)) url_ = line->substr(prefix.size());
  }
  const std::string& url() const { return url_; }  // empty when it did not start
  std::string Problem() {
    // Gives a failing process up to five seconds to end, so that the standard error quoted below
    // has its last words. The result of the wait does not matter here.
    process_.Wait(5s);
    return "vstudio backend did not start: " + process_.Stderr();
  }

 private:
  ChildProcess process_;
  std::string url_;
};

// Plays the host application for one `vstudio run` process: it writes messages to standard input
// and reads host calls and query replies from standard output. Both reading loops append the host
// calls they pass to `calls`, so a call that arrives during a Query is not lost, but a later Until
// will not see it again.
class Runner {
 public:
  Runner(const std::string& backend, const std::string& dataDir, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {VSTUDIO_EXE, "run", "--backend", backend, "--data-dir", dataDir, "--fps", "120"};
    // Extra options follow the fixed ones. An empty `backend` is still passed, as an empty
    // argument after --backend.
    args.insert(args.end(), extra.begin(), extra.end());
    process = std::make_unique<ChildProcess>(args);
  }

  void Send(const std::string& object, const std::string& method, const std::optional<std::string>& arg) {
    nlohmann::json line{{"object", object}, {"method", method}};
    // nullopt leaves the "arg" key out altogether, while an empty string is sent as "arg": "". The
    // two are different messages.
    if (arg) line["arg"] = *arg;
    // dump() escapes control characters, so an object name or argument with a newline in it still
    // travels as one input line.
    EXPECT_TRUE(process->WriteLine(line.dump()));
  }

  // Host calls until `method` arrives; fails on anything on stdout that is not a host call.
  std::optional<HostCall> Until(const std::string& method, std::chrono::milliseconds timeout) {
    // The deadline is fixed once, before the loop, so a stream of other host calls cannot keep
    // extending the wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto line = ReadLine(deadline);
      if (!line) return std::nullopt;
      auto call = ParseCall(*line);
      EXPECT_TRUE(call) << "not a host call on stdout: " << *line;
      // The expectation above has already failed the test; reading goes on so that the later steps
      // can still report what they find.
      if (!call) continue;
      // Stored before the name is compared, so `calls` also holds the call that is returned.
      calls.push_back(*call);
      if (call->method == method) return call;
    }
  }

  // Sends a scene query and reads up to its reply; host calls on the way are kept.
  std::optional<nlohmann::json> Query(const std::string& query, std::chrono::milliseconds timeout) {
    EXPECT_TRUE(process->WriteLine(query));
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto line = ReadLine(deadline);
      if (!line) return std::nullopt;
      if (auto call = ParseCall(*line)) {
        calls.push_back(*call);
        continue;
      }
      auto reply = nlohmann::json::parse(*line, nullptr, false);
      EXPECT_TRUE(reply.is_object() && reply.contains("reply")) << "neither a host call nor a reply: " << *line;
      // Returned even when the expectation above failed; the value may then be a discarded one
      // without a "reply".
      return reply;
    }
  }

  std::optional<std::string> ReadLine(std::chrono::steady_clock::time_point deadline) {
    // The cast drops fractions, so less than one millisecond left counts as zero and ends the
    // wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    return process->ReadLine(left);
  }

  // A pointer because the argument list has to be put together in the constructor body before the
  // process can start. Public, since the tests also signal it, close its input and read its
  // standard error.
  std::unique_ptr<ChildProcess> process;
  // The host calls read so far by Until and Query, in order of arrival. Output that neither has
  // read yet is not in here.
  std::vector<HostCall> calls;
};

// Builds the launch text from the demo script in the test assets. An unreadable script fails the
// test and yields "{}", which avoids dereferencing the empty optional and still parses as JSON for
// callers that need that.
std::string DemoLaunch(const std::string& dataDir) {
  std::string error;
  auto script = app::ReadDemoScript(kAssets + "/demo/script.json", &error);
  EXPECT_TRUE(script) << error;
  return script ? app::LaunchText(*script, dataDir) : "{}";
}

// A backend address that refuses connections, for tests that need a running program but no studio.
std::string Unreachable() { return "http://127.0.0.1:" + std::to_string(ClosedPort()); }

// Goes through the protocol in its order: the runtime announces itself, the host sends the launch,
// the studio reports its start, the host asks for the exit, and a quit line ends the process with
// status 0.
TEST(Program, HandshakeThenTheStudioStarts) {
  testsupport::TempDir dir;
  Backend backend;
  ASSERT_FALSE(backend.url().empty()) << backend.Problem();
  Runner run(backend.url(), dir.File("data"));
  auto awake = run.Until("UnityAndroidAwake", kLineWait);
  ASSERT_TRUE(awake) << run.process->Stderr();
  EXPECT_EQ(awake->args, std::vector<std::string>{"移动端可以传地址啦"});

  run.Send("LoadScene", "Model_url", DemoLaunch(dir.Path()));
  auto start = run.Until("UnityAndroidStart", kStudioWait);
  ASSERT_TRUE(start) << run.process->Stderr();
  EXPECT_EQ(start->args, std::vector<std::string>{"Unity加载成功"});

  // GetExit takes no argument, so the message goes out without an "arg" key.
  run.Send("OutScene", "GetExit", std::nullopt);
  EXPECT_TRUE(run.Until("UnityGetExitAndroid", kLineWait)) << run.process->Stderr();
  EXPECT_TRUE(run.process->WriteLine(R"({"quit": true})"));
  EXPECT_EQ(run.process->Wait(kLineWait), 0);
  EXPECT_NE(run.process->Stderr().find("vstudio run: stopping (quit requested)"), std::string::npos);
  // Looked for after Wait has seen the process end, so the search covers the log of the whole run.
  EXPECT_EQ(run.process->Stderr().find("demo-token"), std::string::npos) << "the launch token reached the log";
}

// Queries the same process before and after the launch, to show that answers follow the scene
// change from "Loading" to "Studio".
TEST(Program, SceneQueriesAnswerForTheLoadingSceneAndTheStudio) {
  testsupport::TempDir dir;
  Backend backend;
  ASSERT_FALSE(backend.url().empty()) << backend.Problem();
  Runner run(backend.url(), dir.File("data"));
  ASSERT_TRUE(run.Until("UnityAndroidAwake", kLineWait)) << run.process->Stderr();

  auto loading = run.Query(R"({"query": "scene", "id": 1})", kLineWait);
  ASSERT_TRUE(loading) << run.process->Stderr();
  // The id comes back as it was sent, with its JSON type: the number 1 here, the string "s"
  // further down.
  EXPECT_EQ((*loading)["reply"], 1);
  EXPECT_EQ((*loading)["scene"]["scene"], "Loading");
  EXPECT_EQ((*loading)["scene"]["screen"]["width"], 1920);
  // The flag gathers over the whole list, so the test depends on the element being present and not
  // on its position.
  bool tip = false;
  for (const auto& e : (*loading)["scene"]["ui"]) tip = tip || e["path"] == "Canvas/Loadtext_tip";
  EXPECT_TRUE(tip) << (*loading)["scene"]["ui"].dump();

  run.Send("LoadScene", "Model_url", DemoLaunch(dir.Path()));
  ASSERT_TRUE(run.Until("UnityAndroidStart", kStudioWait)) << run.process->Stderr();
  // With an "object" in the query the answer also lists that object under "objects", here as the
  // first entry.
  auto studio = run.Query(R"({"query": "scene", "id": "s", "object": "Canvas/SubtitlePanel"})", kLineWait);
  ASSERT_TRUE(studio) << run.process->Stderr();
  EXPECT_EQ((*studio)["reply"], "s");
  EXPECT_EQ((*studio)["scene"]["scene"], "Studio");
  EXPECT_EQ((*studio)["scene"]["objects"][0]["path"], "Canvas/SubtitlePanel");
  bool subtitle = false;
  for (const auto& e : (*studio)["scene"]["ui"]) subtitle = subtitle || e["path"] == "Canvas/SubtitlePanel/VRShowText";
  EXPECT_TRUE(subtitle) << (*studio)["scene"].dump();
  // An unknown object name gets an "error" under its id instead of a scene, and the runtime goes
  // on to take the quit line.
  auto missing = run.Query(R"({"query": "scene", "id": 3, "object": "Nobody"})", kLineWait);
  ASSERT_TRUE(missing);
  EXPECT_EQ((*missing)["error"], "No active object is named 'Nobody'.");

  EXPECT_TRUE(run.process->WriteLine(R"({"quit": true})"));
  EXPECT_EQ(run.process->Wait(kLineWait), 0);
}

// A sample scene needs no backend; the host drives it with input lines and
// reads it back with scene queries.
TEST(Program, ASampleSceneRunsWithoutABackendAndTakesTouchLines) {
  testsupport::TempDir dir;
  // The empty backend address is deliberate: --scene starts the sample directly, with no launch
  // message and no handshake to wait for.
  Runner run("", dir.File("data"), {"--scene", "Joystick"});
  // Asks for the scene with the player object in it. A timeout and an error answer both give
  // nullopt, since neither has a "scene".
  auto player = [&](int id) -> std::optional<nlohmann::json> {
    auto reply = run.Query(R"({"query": "scene", "object": "Player", "id": )" + std::to_string(id) + "}", kLineWait);
    if (!reply || !reply->contains("scene")) return std::nullopt;
    return (*reply)["scene"];
  };
  auto first = player(0);
  ASSERT_TRUE(first) << run.process->Stderr();
  EXPECT_EQ((*first)["scene"], "Joystick");
  EXPECT_EQ((*first)["objects"][0]["position"][2], 0);
  // The stick pushed up walks the player along +z. Lines read together land
  // in one frame, so each touch waits until a frame has taken it.
  int id = 1;
  // Sends one touch line, then queries until the frame number moves on. If the first answer says
  // frame 50, it keeps asking until an answer has another number, and only then may the next touch
  // be written. Without this several moves could fall into one frame.
  auto touch = [&](const char* phase, int y) {
    EXPECT_TRUE(run.process->WriteLine(R"({"input": "touch", "touches": [{"id": 0, "phase": ")" + std::string(phase) +
                                       R"(", "x": 260, "y": )" + std::to_string(y) + "}]}"));
    auto sent = player(id++);
    // Inside the lambda this returns from the lambda only; the test body carries on.
    ASSERT_TRUE(sent);
    // A query that times out empties `now` and ends the loop, so a stalled process cannot keep it
    // spinning.
    for (auto now = sent; now && (*now)["frame"] == (*sent)["frame"];) now = player(id++);
  };
  touch("began", 260);
  // Seven moves of 20, from 280 to 400, which end 140 above the point where the touch began.
  for (int y = 280; y <= 400; y += 20) touch("moved", y);
  double z = 0;
  auto deadline = std::chrono::steady_clock::now() + kLineWait;
  // No "ended" touch is sent, so the stick stays pushed while the position is polled. The loop
  // stops at z of 0.5 or at the deadline; the expectation after it tells the two apart.
  for (; z < 0.5 && std::chrono::steady_clock::now() < deadline; ++id) {
    auto scene = player(id);
    ASSERT_TRUE(scene) << run.process->Stderr();
    z = (*scene)["objects"][0]["position"][2].get<double>();
  }
  EXPECT_GE(z, 0.5) << run.process->Stderr();
  EXPECT_TRUE(run.process->WriteLine(R"({"quit": true})"));
  EXPECT_EQ(run.process->Wait(kLineWait), 0) << run.process->Stderr();
  // The queries above collect host calls that come between their replies, so an empty list shows
  // that none was seen among them.
  EXPECT_TRUE(run.calls.empty());
}

TEST(Program, RunServesThePreviewWithItsKey) {
  testsupport::TempDir dir;
  Backend backend;
  ASSERT_FALSE(backend.url().empty()) << backend.Problem();
  Runner run(backend.url(), dir.File("data"), {"--preview", "0"});
  ASSERT_TRUE(run.Until("UnityAndroidAwake", kLineWait)) << run.process->Stderr();
  // Port 0 lets the program choose the port, so the address and the key can be learned only from
  // this log line.
  ASSERT_TRUE(run.process->WaitForStderr("vstudio run: preview on http://127.0.0.1:", kLineWait));
  // Kept in a named string because the matches in `m` point into it; it has to live as long as
  // they are used.
  std::string log = run.process->Stderr();
  std::smatch m;
  // The first group is the port, the second the key of 32 hexadecimal digits that the requests
  // below add to their URLs.
  ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(preview on http://127\.0\.0\.1:(\d+)/\?key=([0-9a-f]{32}))")));
  httplib::Client page("127.0.0.1", std::stoi(m[1]));
  // The same path without the key is refused.
  EXPECT_EQ(page.Get("/scene")->status, 403);
  // A message posted by the page reaches the runtime in a later frame, and the
  // snapshot shows the loading scene the runtime is in.
  nlohmann::json launch{{"object", "LoadScene"}, {"method", "Model_url"}, {"arg", DemoLaunch(dir.Path())}};
  auto posted = page.Post("/lines?key=" + m[2].str(), launch.dump(), "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  auto scene = page.Get("/scene?key=" + m[2].str());
  ASSERT_TRUE(scene);
  EXPECT_EQ(nlohmann::json::parse(scene->body)["scene"], "Loading");
  // The message came in over HTTP, but the host call it leads to still goes to standard output.
  EXPECT_TRUE(run.Until("UnityAndroidStart", kStudioWait)) << run.process->Stderr();
  EXPECT_TRUE(run.process->WriteLine(R"({"quit": true})"));
  EXPECT_EQ(run.process->Wait(kLineWait), 0);
}

TEST(Program, BadLinesAreReportedOnStderrAndSkipped) {
  testsupport::TempDir dir;
  Runner run(Unreachable(), dir.File("data"), {"--log-format", "json"});
  ASSERT_TRUE(run.Until("UnityAndroidAwake", kLineWait)) << run.process->Stderr();
  // Each bad line with the start of the error it must cause. The numbers count input lines from 1,
  // so the order here matters. The first three are turned away when read and say "skipped"; the
  // fourth is a valid message that fails at delivery, so its text does not.
  const std::pair<std::string, std::string> bad[] = {
      {"{not json", "Input line 1 skipped: Line is not valid JSON"},
      {R"({"input": "touch", "touches": [{"id": 0, "phase": "began"}]})",
       "Input line 2 skipped: Touch 0 needs a number 'x'."},
      {R"({"object": "LoadScene", "method": "Model_url", "arg": ["x"]})",
       "Input line 3 skipped: Message 'arg' must be a string, a number or an object when present, got an array."},
      {R"({"object": "Nobody", "method": "GetText", "arg": "{}"})",
       "Input line 4: GetText was not delivered, no active object is named 'Nobody'."},
  };
  for (const auto& [line, message] : bad) EXPECT_TRUE(run.process->WriteLine(line));
  // The runtime goes on: a touch and a quit after the bad lines still work.
  EXPECT_TRUE(
      run.process->WriteLine(R"({"input": "touch", "touches": [{"id": 0, "phase": "began", "x": 5, "y": 5}]})"));
  EXPECT_TRUE(run.process->WriteLine(R"({"quit": true})"));
  EXPECT_EQ(run.process->Wait(kLineWait), 0) << run.process->Stderr();

  std::vector<std::string> errors;
  // Taken after the process has ended, so it holds the errors of all the lines sent.
  std::string stderrText = run.process->Stderr();
  size_t start = 0;
  // Splits at newlines: each complete line of standard error must be one JSON object, since the
  // run was started with --log-format json.
  for (size_t nl; (nl = stderrText.find('\n', start)) != std::string::npos; start = nl + 1) {
    auto entry = nlohmann::json::parse(stderrText.substr(start, nl - start), nullptr, false);
    ASSERT_TRUE(entry.is_object()) << "not a JSON log line: " << stderrText.substr(start, nl - start);
    ASSERT_TRUE(entry["text"].is_string());
    if (entry["level"] == "error") errors.push_back(entry["text"].get<std::string>());
  }
  for (const auto& [line, message] : bad) {
    bool found = false;
    // Compares only the start, because some messages go on with details, such as where the JSON
    // broke.
    for (const auto& error : errors) found = found || error.starts_with(message);
    EXPECT_TRUE(found) << message << "\n" << stderrText;
  }
  // None of the bad lines has an id, so nothing is answered and standard output must still hold
  // host calls alone.
  for (const auto& line : run.process->Lines()) EXPECT_TRUE(ParseCall(line)) << line;
}

// A script matches each error to its line by the id it gave the line; every
// error on standard error names the line, also those found at delivery.
TEST(Program, ErrorsAreAnsweredByIdOnStandardOutput) {
  testsupport::TempDir dir;
  // The low limit makes the line of 2009 bytes among the cases too long.
  Runner run(Unreachable(), dir.File("data"), {"--input-line-max", "1024"});
  ASSERT_TRUE(run.Until("UnityAndroidAwake", kLineWait)) << run.process->Stderr();
  struct Case {
    std::string line;
    std::string logged;    // the start of its error line on standard error
    std::string answered;  // the start of the error answered under its id; empty: no answer
  };
  // The position of a case is its line number in the log, so a new case belongs at the end or the
  // numbers after it shift. Three cases expect no answer: the sixth cannot be parsed, the seventh
  // is over the length limit (2000 spaces and 9 characters make 2009 bytes), and the eighth has no
  // id.
  const Case cases[] = {
      {R"({"id": 1, "input": "joystick"})", "Input line 1 skipped: Unknown input kind 'joystick'",
       "Unknown input kind 'joystick'"},
      {R"({"id": "two", "object": "LoadScene"})", "Input line 2 skipped: Message needs a non-empty string 'method'.",
       "Message needs a non-empty string 'method'."},
      {R"({"id": 3, "object": "Nobody", "method": "GetText", "arg": "{}"})",
       "Input line 3: GetText was not delivered, no active object is named 'Nobody'.",
       "GetText was not delivered, no active object is named 'Nobody'."},
      {R"({"id": 4, "object": "LoadScene", "method": "NoSuchHandler"})",
       "Input line 4: SendMessage NoSuchHandler has no receiver!", "SendMessage NoSuchHandler has no receiver!"},
      {R"({"id": 5, "object": "LoadScene", "method": "Model_url", "arg": 12})",
       "Input line 5: Failed to call Model_url on ", "Failed to call Model_url on "},
      {R"({"id": 6, "object": "LoadScene", "method": )", "Input line 6 skipped: Line is not valid JSON", ""},
      {std::string(2000, ' ') + R"({"id": 7})", "Input line 7 skipped: it is 2009 bytes long", ""},
      {R"({"object": "LoadScene", "method": "NoSuchHandler"})",
       "Input line 8: SendMessage NoSuchHandler has no receiver!", ""},
      {R"({"query": "scene", "id": 9, "object": "Nobody"})", "Input line 9: no active object is named 'Nobody'.",
       "No active object is named 'Nobody'."},
  };
  for (const Case& c : cases) EXPECT_TRUE(run.process->WriteLine(c.line));
  // After them, one that goes well is not answered: the next line out is the answer to the last query.
  auto last = run.Query(R"({"query": "scene", "id": 10, "object": "Nobody"})", kLineWait);
  ASSERT_TRUE(last) << run.process->Stderr();
  EXPECT_TRUE(run.process->WriteLine(R"({"quit": true})"));
  EXPECT_EQ(run.process->Wait(kLineWait), 0) << run.process->Stderr();

  // Keyed by the JSON text of the id, so the number 1 gives 1 and the string "two" keeps its
  // quotes; a number and a string cannot share a key.
  std::map<std::string, std::string> answers;  // id's JSON text -> error
  for (const auto& line : run.process->Lines()) {
    if (ParseCall(line)) continue;
    auto reply = nlohmann::json::parse(line, nullptr, false);
    // An answer to a failed line has exactly two members, the id under "reply" and the text under
    // "error".
    ASSERT_TRUE(reply.is_object() && reply.size() == 2 && reply.contains("reply") && reply["error"].is_string())
        << line;
    // emplace reports false for a key that is already there, so an id answered twice fails here.
    EXPECT_TRUE(answers.emplace(reply["reply"].dump(), reply["error"].get<std::string>()).second) << line;
  }
  const std::string log = run.process->Stderr();
  for (const Case& c : cases) {
    // Cut to 80 characters to keep the long run of spaces of the seventh case out of failure
    // messages.
    SCOPED_TRACE(c.line.substr(0, 80));
    EXPECT_NE(log.find("[error] " + c.logged), std::string::npos) << log;
    auto id = nlohmann::json::parse(c.line, nullptr, false);
    if (c.answered.empty()) {
      // The sixth case does not parse and has no id to look up. The eighth parses without one: the
      // lookup gives null, which must not have been answered either.
      if (id.is_object()) {
        EXPECT_EQ(answers.count(id["id"].dump()), 0u);
      }
      continue;
    }
    ASSERT_EQ(answers.count(id["id"].dump()), 1u) << id["id"].dump();
    EXPECT_TRUE(answers[id["id"].dump()].starts_with(c.answered)) << answers[id["id"].dump()];
  }
  EXPECT_EQ(answers.size(), 7u);  // six of the cases and the last query
  // No error line on standard error goes without its input line.
  size_t start = 0;
  for (size_t nl; (nl = log.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string_view entry(log.data() + start, nl - start);
    if (entry.starts_with("[error] ")) {
      EXPECT_TRUE(entry.starts_with("[error] Input line ")) << entry;
    }
  }
}

// The launch JSON may come as an object: the runtime takes it as its text.
TEST(Program, TheLaunchMayComeAsAnObject) {
  testsupport::TempDir dir;
  Runner run(Unreachable(), dir.File("data"));
  ASSERT_TRUE(run.Until("UnityAndroidAwake", kLineWait)) << run.process->Stderr();
  // The launch text is parsed back into JSON and nested, so "arg" goes out as an object and not as
  // a quoted string.
  nlohmann::json line{
      {"object", "LoadScene"}, {"method", "Model_url"}, {"arg", nlohmann::json::parse(DemoLaunch(dir.Path()))}};
  ASSERT_TRUE(line["arg"].is_object());
  EXPECT_TRUE(run.process->WriteLine(line.dump()));
  auto notice = run.Until("UnityAppNotice", kLineWait);
  ASSERT_TRUE(notice) << run.process->Stderr();
  // This notice comes when the backend cannot be reached, so getting it shows that the launch was
  // taken and a connection tried.
  EXPECT_EQ(notice->args, std::vector<std::string>{"连接服务器失败，请检查网络"});
  EXPECT_EQ(run.process->Stderr().find("[error] Input line"), std::string::npos) << run.process->Stderr();
  run.process->CloseInput();
  EXPECT_EQ(run.process->Wait(kLineWait), 0);
}

TEST(Program, OverlongLinesAreSkippedAndTextLogLinesCannotBeForged) {
  testsupport::TempDir dir;
  Runner run(Unreachable(), dir.File("data"), {"--input-line-max", "1024"});
  ASSERT_TRUE(run.Until("UnityAndroidAwake", kLineWait)) << run.process->Stderr();
  // Two MiB of spaces are 2097152 bytes, the figure expected in the log below: the message gives
  // the length of the whole line, not just the part within the limit.
  EXPECT_TRUE(run.process->WriteLine(std::string(2 * 1024 * 1024, ' ')));
  // JSON escapes carry the newline and the escape character to the runtime as real characters, so
  // it is the log writer that has to make them harmless.
  run.Send("Nobody\n[info] forged\x1b[2J", "GetText", "{}");
  EXPECT_TRUE(run.process->WriteLine(R"({"quit": true})"));
  EXPECT_EQ(run.process->Wait(kLineWait), 0) << run.process->Stderr();
  const std::string log = run.process->Stderr();
  EXPECT_NE(log.find("[error] Input line 1 skipped: it is 2097152 bytes long, over the limit of 1024 bytes "
                     "(the inputLineMax setting).\n"),
            std::string::npos)
      << log;
  // The doubled backslashes in this literal stand for single ones in the log, where the newline
  // must show as the two characters \n and the escape character as \x1b.
  EXPECT_NE(log.find("no active object is named 'Nobody\\n[info] forged\\x1b[2J'"), std::string::npos) << log;
  // The forged text may appear inside the quoted name, but not at the start of a line, where it
  // would look like a log entry of its own.
  EXPECT_EQ(log.find("\n[info] forged"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

TEST(Program, AnUnreachableBackendEndsInANoticeAndEndOfInputStops) {
  testsupport::TempDir dir;
  Runner run(Unreachable(), dir.File("data"));
  ASSERT_TRUE(run.Until("UnityAndroidAwake", kLineWait)) << run.process->Stderr();
  run.Send("LoadScene", "Model_url", DemoLaunch(dir.Path()));
  auto notice = run.Until("UnityAppNotice", kLineWait);
  ASSERT_TRUE(notice) << run.process->Stderr();
  EXPECT_EQ(notice->args, std::vector<std::string>{"连接服务器失败，请检查网络"});
  // End of input is a normal way to stop: the status is 0 and the log gives it as the reason.
  run.process->CloseInput();
  EXPECT_EQ(run.process->Wait(kLineWait), 0);
  EXPECT_NE(run.process->Stderr().find("vstudio run: stopping (end of standard input)"), std::string::npos)
      << run.process->Stderr();
}

TEST(Program, StopSignalsCloseThePreferenceStoreCleanly) {
  // Each signal gets a fresh folder and process, so the second pass cannot find values stored by
  // the first.
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    testsupport::TempDir dir;
    Runner run(Unreachable(), dir.File("data"));
    ASSERT_TRUE(run.Until("UnityAndroidAwake", kLineWait)) << run.process->Stderr();
    run.Send("LoadScene", "Model_url", DemoLaunch(dir.Path()));
    // The notice comes after the launch values were stored.
    ASSERT_TRUE(run.Until("UnityAppNotice", kLineWait)) << run.process->Stderr();
    // Sent only after the notice; an earlier signal could end the run before there is anything in
    // the store to check.
    run.process->Signal(signal);
    EXPECT_EQ(run.process->Wait(kLineWait), 0);
    std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    EXPECT_NE(run.process->Stderr().find("vstudio run: stopping (" + name + ")"), std::string::npos);
    EXPECT_NE(run.process->Stderr().find("vstudio run: stopped"), std::string::npos);

    platform::Logger log;
    auto capture = std::make_shared<platform::CaptureSink>();
    // The sink has to be attached before Open, or errors logged while the store is being opened
    // would be missed.
    log.AddSink(capture);
    // Opened from the test process after the child has ended, so it reads what the child left on
    // disk.
    auto prefs = platform::PrefStore::Open(runtime::Runtime::PrefStorePath(dir.File("data")), log);
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->GetString(runtime::kStudioId), "1001");
    EXPECT_EQ(capture->Texts(platform::LogLevel::Error), std::vector<std::string>{}) << "the store was damaged";
  }
}

TEST(Program, DataFolderProblemsAreClearAndNothingReachesStdout) {
  testsupport::TempDir dir;
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("file"), "x"));
  // The first path is itself a file; the second lies below that file, where no folder can be made.
  // The second message stops after the colon because the system's reason follows it.
  const std::pair<std::string, std::string> cases[] = {
      {dir.File("file"), "The data folder '" + dir.File("file") + "' is a file; pass --data-dir with a folder."},
      {dir.File("file/below"), "The data folder '" + dir.File("file/below") + "' cannot be created: "},
  };
  for (const auto& [folder, message] : cases) {
    SCOPED_TRACE(folder);
    Runner run(Unreachable(), folder);
    EXPECT_EQ(run.process->Wait(kLineWait), 1);
    EXPECT_NE(run.process->Stderr().find("vstudio run: " + message), std::string::npos) << run.process->Stderr();
    // Standard output belongs to the host protocol, so a failed start has to leave it empty.
    EXPECT_TRUE(run.process->Lines().empty());
  }
  // A folder that does not exist yet is made.
  Runner run(Unreachable(), dir.File("new/nested/data"));
  EXPECT_TRUE(run.Until("UnityAndroidAwake", kLineWait)) << run.process->Stderr();
  EXPECT_TRUE(platform::fs::DirectoryExists(dir.File("new/nested/data")));
}

// `vstudio run --record` and `vstudio replay`: the run's session file replays
// to the same host calls once its backend is gone, and holds no secret.
TEST(Program, ARecordedRunReplaysWithoutItsBackend) {
  testsupport::TempDir dir;
  const std::string session = dir.File("run.session");
  {
    // The backend and the runner live only in this block; the replay below starts after both
    // objects are gone.
    Backend backend;
    ASSERT_FALSE(backend.url().empty()) << backend.Problem();
    Runner run(backend.url(), dir.File("data"), {"--record", session, "--speech-token", "speech-secret-42"});
    ASSERT_TRUE(run.Until("UnityAndroidAwake", kLineWait)) << run.process->Stderr();
    run.Send("LoadScene", "Model_url", DemoLaunch(dir.Path()));
    ASSERT_TRUE(run.Until("UnityAndroidStart", kStudioWait)) << run.process->Stderr();
    // Written by hand because Send passes arguments as strings, and this one has to be a JSON
    // number.
    EXPECT_TRUE(run.process->WriteLine(R"({"object": "VRPosition", "method": "TVPosition_X", "arg": -12.5})"));
    run.Send("OutScene", "GetExit", std::nullopt);
    EXPECT_TRUE(run.Until("UnityGetExitAndroid", kLineWait)) << run.process->Stderr();
    EXPECT_TRUE(run.process->WriteLine(R"({"quit": true})"));
    EXPECT_EQ(run.process->Wait(kLineWait), 0) << run.process->Stderr();
  }
  auto text = platform::fs::ReadFile(session);
  ASSERT_TRUE(text);
  // The launch token and the speech token were both in use during the run, and neither may be in
  // the session file.
  EXPECT_EQ(text->find("demo-token"), std::string::npos);
  EXPECT_EQ(text->find("speech-secret-42"), std::string::npos);

  ChildProcess replay({VSTUDIO_EXE, "replay", session});
  auto status = replay.Wait(kStudioWait);
  ASSERT_TRUE(status);
  std::string timeline;
  for (const auto& line : replay.Lines()) timeline += line + "\n";
  EXPECT_EQ(*status, 0) << timeline << replay.Stderr();
  EXPECT_NE(timeline.find("runtime->host  UnityGetExitAndroid"), std::string::npos) << timeline;
  // The three are the calls awaited above: UnityAndroidAwake, UnityAndroidStart and
  // UnityGetExitAndroid.
  EXPECT_NE(timeline.find("replay matches the recording: 3 host calls"), std::string::npos) << timeline;
}

TEST(Program, AReplayPrintsTheEngineLogOnlyWhenAsked) {
  testsupport::TempDir dir;
  const std::string session = dir.File("demo.session");
  ChildProcess demo({VSTUDIO_EXE, "demo", "--record", session});
  ASSERT_EQ(demo.Wait(kStudioWait), 0) << demo.Stderr();
  std::vector<std::string> timelines;
  // Replays the same session twice, without and with the option, so that a difference can come
  // only from the option.
  for (bool engineLog : {false, true}) {
    SCOPED_TRACE(engineLog ? "--engine-log" : "without --engine-log");
    std::vector<std::string> args{VSTUDIO_EXE, "replay", session};
    if (engineLog) args.push_back("--engine-log");
    ChildProcess replay(args);
    ASSERT_EQ(replay.Wait(kStudioWait), 0) << replay.Stderr();
    std::string timeline;
    for (const auto& line : replay.Lines()) timeline += line + "\n";
    EXPECT_NE(timeline.find("replay matches the recording"), std::string::npos) << timeline;
    // The run's own lines, as the engine writes them again.
    EXPECT_EQ(replay.Stderr().find("[info] 下载成功") != std::string::npos, engineLog) << replay.Stderr();
    EXPECT_EQ(replay.Stderr().find("[info] ") != std::string::npos, engineLog) << replay.Stderr();
    timelines.push_back(timeline);
  }
  // The engine log goes to standard error only, so the option must not change a character of the
  // timeline.
  EXPECT_EQ(timelines[0], timelines[1]) << "the engine log reached the timeline";
}

TEST(Program, TheDemoCommandPlaysToTheExit) {
  ChildProcess demo({VSTUDIO_EXE, "demo"});
  auto status = demo.Wait(kStudioWait);
  ASSERT_TRUE(status) << "the demo did not end";
  ASSERT_EQ(*status, 0) << demo.Stderr();
  std::string timeline;
  for (const auto& line : demo.Lines()) timeline += line + "\n";
  for (const char* method : {"UnityAndroidAwake", "UnityAndroidStart", "UnityGetExitAndroid"}) {
    EXPECT_NE(timeline.find(std::string("runtime->host  ") + method), std::string::npos) << method << "\n" << timeline;
  }
  EXPECT_NE(timeline.find("done: the script completed"), std::string::npos) << timeline;
  // The counterpart of the terminal test below: progress text is for a terminal and must stay out
  // of captured output.
  EXPECT_EQ(demo.Stderr().find("downloading "), std::string::npos) << "progress went into a pipe";
}

TEST(Program, TheDemoShowsPackageProgressOnATerminal) {
  int master = -1, slave = -1;
  // The pseudo-terminal makes the program's standard error a real terminal, which is what its
  // progress display depends on.
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child only rearranges descriptors and replaces itself. If execl fails, _exit ends it with
  // 127 without running the exit handlers of the test process.
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    ::execl(VSTUDIO_EXE, VSTUDIO_EXE, "demo", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  // Read until the program closes the terminal (EIO), bounded by poll.
  std::string seen;
  // The read loop ends by itself only because the parent has closed its copy of `slave`; while
  // that stayed open, the master side would not report the end.
  const auto deadline = std::chrono::steady_clock::now() + kStudioWait;
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) break;
    // Waits at most one second at a time, so the deadline is checked again even when the program
    // prints nothing.
    const int ready = ::poll(&fd, 1, 1000);
    if (ready < 0) break;
    if (ready == 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) seen.append(buffer, static_cast<size_t>(n));
    if (n <= 0) break;
  }
  ::close(master);
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // A child that was killed did not exit normally, so WIFEXITED is false and the test fails with
  // the output seen so far.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  // Carriage return and the erase-line sequence come first, so each progress text replaces the one
  // before it on the same terminal line.
  EXPECT_TRUE(std::regex_search(
      seen, std::regex("\\r\\x1b\\[Kdownloading studio\\.zip  [0-9.]+ [KM]iB / [0-9.]+ [KM]iB  100%")))
      << seen;
  EXPECT_TRUE(std::regex_search(seen, std::regex("unpacking studio\\.zip  [0-9]+/[0-9]+ files  100%")));
  // Log lines start at the start of a line, never after a progress text.
  EXPECT_FALSE(std::regex_search(seen, std::regex("%\\[(info|error)\\]"))) << seen;
}

}  // namespace
