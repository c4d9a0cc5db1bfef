// `vstudio run` with a video that cannot be played or does not answer: the
// host's lines stay the host's, and a stop ends the process at once whatever
// the video's worker is doing.

#include <backend/Simulator.h>
#include <tests/support/ChildProcess.h>
#include <tests/support/Gate.h>
#include <tests/support/TempDir.h>

#include <csignal>
#include <filesystem>
#include <set>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using testsupport::ChildProcess;
using namespace std::chrono_literals;

constexpr auto kLineWait = 30s;
// A stopped runtime is gone within this.
constexpr auto kStopBound = 1s;

// The studio scene runs without a backend; its AVProVideo player takes a
// location from the host.
std::unique_ptr<ChildProcess> StartStudio(const testsupport::TempDir& dir) {
  return std::make_unique<ChildProcess>(std::vector<std::string>{VSTUDIO_EXE, "run", "--scene", "Studio", "--data-dir",
                                                                 dir.File("data"), "--fps", "120"});
}

std::string PlayLine(const std::string& location) {
  return nlohmann::json{{"object", "AVProVideo"}, {"method", "PlayVide"}, {"arg", location}}.dump();
}

std::string QueryLine(int id) {
  return nlohmann::json{{"query", "scene"}, {"id", id}, {"object", "AVProVideo"}}.dump();
}

// Reads up to the reply to query `id`; false when it does not come.
bool ReplyTo(ChildProcess& run, int id) {
  return run
      .ReadLineMatching(
          [&](const std::string& line) {
            auto json = nlohmann::json::parse(line, nullptr, false);
            return json.is_object() && json.contains("reply") && json["reply"] == id;
          },
          kLineWait)
      .has_value();
}

TEST(VideoShutdown, AStopEndsTheRuntimeWithinASecondWhateverTheVideoWorkerDoes) {
  backend::Simulator sim;
  ASSERT_TRUE(sim.Start());
  testsupport::Gate gate;
  sim.Route("GET", "/held.mp4", [&](const backend::Request&) {
    gate.Pass();
    return backend::Response{404, "", "text/plain"};
  });
  struct Case {
    const char* name;
    bool fifo;   // else a web video whose server holds its answer
    int signal;  // 0: a quit line
  };
  const Case cases[] = {
      {"FIFO, quit", true, 0},
      {"FIFO, SIGTERM", true, SIGTERM},
      {"held answer, quit", false, 0},
      {"held answer, SIGTERM", false, SIGTERM},
      {"held answer, SIGINT", false, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    const int heldBefore = gate.held();
    auto run = StartStudio(dir);
    ASSERT_TRUE(run->WriteLine(PlayLine(c.fifo ? dir.File("fifo") : sim.BaseUrl() + "/held.mp4")));
    // The reply comes from a frame that has taken the play line.
    ASSERT_TRUE(run->WriteLine(QueryLine(1)));
    ASSERT_TRUE(ReplyTo(*run, 1)) << run->Stderr();
    if (c.fifo) {
      EXPECT_TRUE(run->WaitForStderr("The video '" + dir.File("fifo") + "' is not a regular file.", kLineWait))
          << run->Stderr();
    } else {
      ASSERT_TRUE(gate.WaitUntilHeld(heldBefore + 1));
    }

    if (c.signal) {
      run->Signal(c.signal);
    } else {
      ASSERT_TRUE(run->WriteLine(R"({"quit": true})"));
    }
    EXPECT_EQ(run->Wait(kStopBound), 0) << run->Stderr();
    EXPECT_NE(run->Stderr().find("vstudio run: stopped"), std::string::npos) << run->Stderr();
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"data", "fifo"}));
    run.reset();
  }
  gate.Open();
}

// The runtime's standard input carries the host's lines; a video at
// /dev/stdin must not read a single one of them.
TEST(VideoShutdown, AVideoAtStandardInputTakesNoneOfTheHostsLines) {
  testsupport::TempDir dir;
  auto run = StartStudio(dir);
  ASSERT_TRUE(run->WriteLine(PlayLine("/dev/stdin")));
  ASSERT_TRUE(run->WriteLine(QueryLine(0)));
  ASSERT_TRUE(ReplyTo(*run, 0)) << run->Stderr();
  constexpr int kQueries = 200;
  for (int id = 1; id <= kQueries; ++id) ASSERT_TRUE(run->WriteLine(QueryLine(id)));
  for (int id = 1; id <= kQueries; ++id) ASSERT_TRUE(ReplyTo(*run, id)) << "no reply to query " << id;
  EXPECT_TRUE(run->WaitForStderr("The video '/dev/stdin' is not a regular file.", kLineWait)) << run->Stderr();
  ASSERT_TRUE(run->WriteLine(R"({"quit": true})"));
  EXPECT_EQ(run->Wait(kStopBound), 0) << run->Stderr();
}

}  // namespace
