// Hostile session recordings against `vstudio replay`, edited from a real
// recording of the demo: each is refused with its line or replayed
// harmlessly. No replayed frame runs long, memory stays bounded, nothing is
// written outside the replay's own folder, and a stop ends a replay at once
// whatever pace was recorded.

#include <app/demo/DemoCommand.h>
#include <app/replay/SessionReplay.h>

#include <tests/support/ChildProcess.h>
#include <tests/support/TempDir.h>
#include <tests/support/TestClock.h>

#include <platform/fs/FileSystem.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using testing::HasSubstr;
using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr double kFrameBound = testsupport::kFrameBoundSeconds;  // CPU time per replayed frame
constexpr long kMemoryBoundKiB = 128 * 1024;                     // growth of the peak resident size in one replay
// Five times the 32 MiB cap named in the refusal, and more than kMemoryBoundKiB as well. A replay
// that read the whole line into memory before measuring it would fail the memory check even if it
// then refused the line with the right message.
constexpr std::size_t kGiantLine = 160 * 1024 * 1024;            // a line far past the cap
constexpr auto kStopBound = 1s;

// Cutting off the six characters of the label leaves blanks, digits and a unit; stol skips the
// blanks and stops at the unit. A status text without that line gives -1.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The peak resident size starts again from what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Every path below a folder with a hash of its bytes.
std::map<std::string, std::size_t> Tree(const std::string& folder) {
  // Folders are stored with 0, so a new folder shows up in a comparison although it has no bytes.
  // A file that cannot be read is hashed as "?" and so keeps its place in the map.
  std::map<std::string, std::size_t> files;
  for (const auto& e : stdfs::recursive_directory_iterator(folder))
    files[e.path().string()] =
        e.is_regular_file() ? std::hash<std::string>()(platform::fs::ReadFile(e.path().string()).value_or("?")) : 0;
  return files;
}

// The paths that are new or changed in `after`.
std::vector<std::string> Written(const std::map<std::string, std::size_t>& before,
                                 const std::map<std::string, std::size_t>& after) {
  std::vector<std::string> paths;
  // Walks the later tree alone, so a path that has disappeared since `before` is not reported.
  for (const auto& [path, hash] : after)
    if (auto it = before.find(path); it == before.end() || it->second != hash) paths.push_back(path);
  return paths;
}

// The variable set while the value lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied into a string before setenv runs, since the pointer from getenv may not survive a
    // change of the environment. An unset variable leaves old_ empty, which the destructor tells
    // apart from a variable set to "".
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The demo, recorded once: its lines, parsed, and its body folder.
struct Recording {
  std::vector<Json> lines;
  std::string bodies;  // the folder of the answer bodies

  Json& settings() { return lines.front()["settings"]; }
  // Finds the first line whose "line" text mentions Model_url. The reference points into `lines`,
  // so an edit through it reaches the file that Write makes.
  Json& Launch() {
    for (Json& l : lines)
      if (l.contains("line") && l["line"].get<std::string>().find("Model_url") != std::string::npos) return l;
    throw std::runtime_error("the recording has no launch");
  }
  // The path lies under two layers of JSON kept as text: "line" parses to an object, and that
  // object's "arg" is a string that parses again to the launch with its "path".
  std::string LaunchPath() {
    return Json::parse(Json::parse(Launch()["line"].get<std::string>())["arg"].get<std::string>())["path"];
  }
  // Unwraps both layers, sets the path and packs them again from the inside out. Each layer has to
  // go back as a dumped string, because Launch and LaunchPath read them as strings.
  void SetLaunchPath(const std::string& path) {
    Json line = Json::parse(Launch()["line"].get<std::string>());
    Json launch = Json::parse(line["arg"].get<std::string>());
    launch["path"] = path;
    line["arg"] = launch.dump();
    Launch()["line"] = line.dump();
  }
  // Writes the file beside a copy of the bodies; `after` adds raw bytes at its end.
  void Write(const std::string& file, const std::function<void(std::FILE*)>& after = {}) const {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(out);
    for (const Json& l : lines) {
      const std::string text = l.dump() + "\n";
      std::fwrite(text.data(), 1, text.size(), out);
    }
    if (after) after(out);
    std::fclose(out);
    // The copy takes the name that the recording's first line gives under "bodies", beside the new
    // file. Each case thus works on its own bodies and not on the suite's shared ones.
    stdfs::copy(bodies, stdfs::path(file).parent_path() / lines.front()["bodies"].get<std::string>(),
                stdfs::copy_options::recursive);
  }
};

class HostileRecordingMatrix : public testing::Test {
 protected:
  // Records the demo once for the suite; the tests copy *base_ before they edit it, so no edit
  // reaches another case. The outcome is kept rather than asserted here, and SetUp then fails each
  // test with the recorded reason.
  static void SetUpTestSuite() {
    home_ = new testsupport::TempDir;
    const std::string file = home_->File("demo.session");
    app::DemoOptions o;
    o.out = std::fopen("/dev/null", "w");
    o.logger = std::make_shared<platform::Logger>();
    o.recordFile = file;
    demo_ = new app::DemoResult(app::RunDemo(o));
    std::fclose(o.out);
    base_ = new Recording;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) base_->lines.push_back(Json::parse(line));
    base_->bodies = file + ".bodies";
  }
  static void TearDownTestSuite() {
    delete base_;
    delete demo_;
    delete home_;
  }
  void SetUp() override { ASSERT_TRUE(demo_->ok) << demo_->reason; }

  static testsupport::TempDir* home_;
  static app::DemoResult* demo_;
  static Recording* base_;
};
testsupport::TempDir* HostileRecordingMatrix::home_ = nullptr;
app::DemoResult* HostileRecordingMatrix::demo_ = nullptr;
Recording* HostileRecordingMatrix::base_ = nullptr;

TEST_F(HostileRecordingMatrix, EachIsRefusedWithItsLineOrReplayedWithinItsFolderFramesAndMemory) {
  struct Case {
    const char* name;
    std::function<void(Recording&, const std::string& dir)> edit;
    std::function<void(std::FILE*)> append;  // raw bytes after the lines
    bool realtime;
    int status;
    std::string message;  // part of the result's message (status 2) or of the timeline
  };
  const Case cases[] = {
      {"settings that name files to write",
       [](Recording& r, const std::string& dir) {
         // The victim file already exists with known bytes and victim-folder does not, so a replay
         // that obeyed one of these settings would show up as a changed hash or as a new path.
         r.settings()["audioOut"] = dir + "/victim";
         r.settings()["record"] = dir + "/victim";
         r.settings()["font"] = dir + "/victim";
         r.settings()["render"] = dir + "/victim";
         r.settings()["frames"] = dir + "/victim-folder";
       },
       {},
       false,
       0,
       "the recorded settings audioOut, record, font, render, frames are not used"},
      {"a launch path that climbs out of the data folder",
       [](Recording& r, const std::string&) {
         r.SetLaunchPath(r.settings()["dataDir"].get<std::string>() + "/../../elsewhere");
       },
       {},
       false,
       2,
       "leaves the recorded data folder"},
      {"a launch path in a sibling of the data folder",
       [](Recording& r, const std::string&) {
         // Dropping the last character turns a data folder such as /x/data into /x/dat. The launch
         // path /x/data/device still begins with that text but lies beside the folder, not in it.
         const std::string data = r.settings()["dataDir"];
         ASSERT_EQ(r.LaunchPath(), data + "/device");
         r.settings()["dataDir"] = data.substr(0, data.size() - 1);
       },
       {},
       false,
       0,
       "replay matches the recording"},
      {"a tick of a million seconds, in real time",
       [](Recording& r, const std::string&) { r.lines[2]["tick"] = 1e6; },
       {},
       true,
       2,
       "line 3: its tick of 1e+06 seconds is not a duration from 0 to 5 seconds"},
      {"a tick of 1e308 seconds",
       [](Recording& r, const std::string&) { r.lines[2]["tick"] = 1e308; },
       {},
       false,
       2,
       "line 3: its tick of 1e+308 seconds is not a duration"},
      {"a giant line",
       {},
       [](std::FILE* out) {
         const std::string head = R"({"f":9,"line":")";
         std::fwrite(head.data(), 1, head.size(), out);
         // Written in 160 chunks of 1 MiB, so that the test needs no string of the full length
         // itself.
         const std::string chunk(1 << 20, 'x');
         for (std::size_t n = 0; n < kGiantLine; n += chunk.size()) std::fwrite(chunk.data(), 1, chunk.size(), out);
         std::fputs("\"}\n", out);
       },
       false,
       2,
       "is longer than 32 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("victim"), "keep me"));
    // The recording sits two folders below the root that Tree scans, so a write that climbs one or
    // two levels out of its folder is still seen.
    ASSERT_TRUE(platform::fs::CreateDirectories(dir.File("a/b/tmp")));
    Recording r = *base_;
    if (c.edit) c.edit(r, dir.Path());
    const std::string file = dir.File("a/b/hostile.session");
    r.Write(file, c.append);
    // Taken after Write, so that the recording and its bodies do not count as written by the
    // replay.
    const auto before = Tree(dir.Path());

    app::ReplayResult result;
    std::string timeline;
    {
      // The replay's temporary folder falls inside the scanned tree, so anything it leaves there
      // is reported too.
      ScopedEnv tmp("TMPDIR", dir.File("a/b/tmp"));
      char* buffer = nullptr;
      std::size_t size = 0;
      // The buffer and its size are settled by closing the stream, which is why the text is taken
      // after fclose. The buffer then belongs to the caller and is freed here.
      std::FILE* out = ::open_memstream(&buffer, &size);
      app::ReplayOptions o;
      o.file = file;
      o.realtime = c.realtime;
      o.out = out;
      o.logger = std::make_shared<platform::Logger>();
      o.setTimeZone = false;
      // The peak never falls by itself. Without the reset, the high mark of an earlier case would
      // hide the growth of this one.
      ResetPeak();
      const long start = PeakKiB();
      result = app::RunReplay(o);
      EXPECT_LT(PeakKiB() - start, kMemoryBoundKiB);
      std::fclose(out);
      timeline.assign(buffer, size);
      std::free(buffer);
    }
    EXPECT_EQ(result.status, c.status) << result.message << "\n" << timeline;
    EXPECT_THAT(c.status == 2 ? result.message : timeline, HasSubstr(c.message)) << timeline;
    EXPECT_LT(result.costliestFrameSeconds, kFrameBound);
    EXPECT_EQ(Written(before, Tree(dir.Path())), std::vector<std::string>{}) << "the replay wrote outside its folder";
  }
}

// A replay at the recorded pace of five-second frames ends at once on a
// stop signal, compared as far as it went, and leaves no folder behind.
TEST_F(HostileRecordingMatrix, AStopEndsAReplayInTheMiddleOfALongRecordedFrame) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    testsupport::TempDir dir;
    ASSERT_TRUE(platform::fs::CreateDirectories(dir.File("tmp")));
    Recording r = *base_;
    // Five seconds is the longest tick a replay accepts, as the refusal "from 0 to 5 seconds"
    // shows. Frame 1 keeps its recorded tick and so completes, and the stop then falls into the
    // wait of frame 2.
    for (Json& l : r.lines)
      if (l.contains("tick") && l["f"] != 1) l["tick"] = 5.0;
    const std::string file = dir.File("slow.session");
    r.Write(file);

    // Runs as a process of its own, because a signal to a replay inside the test would hit the
    // test.
    testsupport::ChildProcess replay({VSTUDIO_EXE, "replay", "--speed", "realtime", file},
                                     {"TMPDIR=" + dir.File("tmp")});
    // The signal goes out after the child has reported this wait. Sent earlier, it could arrive
    // before frame 1 was done, and the timeline would not end "after frame 1".
    ASSERT_TRUE(replay.ReadLineMatching(
        [](const std::string& l) { return l.find("frame 2 lasts 5 s; waiting") != std::string::npos; }, 60s))
        << replay.Stderr();
    const auto stoppedAt = std::chrono::steady_clock::now();
    replay.Signal(signal);
    auto status = replay.Wait(kStopBound);
    ASSERT_TRUE(status) << "still running a second after the stop";
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, kStopBound);
    EXPECT_EQ(*status, 0) << replay.Stderr();
    std::string timeline;
    for (const auto& line : replay.Lines()) timeline += line + "\n";
    EXPECT_THAT(timeline, HasSubstr("stopped by a signal after frame 1"));
    EXPECT_TRUE(stdfs::is_empty(dir.File("tmp"))) << "the replay's folder was left behind";
  }
}

}  // namespace
