/*
 * Records demo and hand-driven runs into session files and replays them, checking that a replay
 * makes the same host calls, timeline and pictures as its run. Most tests follow one path: a
 * fixture writes a recording into its own temporary folder, a test may edit the JSON lines or
 * remove a media file, and the replay's status, message and timeline show whether the change was
 * noticed. Status 0 stands for a match, 1 for a difference and 2 for a file or option that cannot
 * be used. Other tests read damaged files directly, look for secrets in what was written, or check
 * file permissions. A recording has to be closed before it is read or replayed.
 */
#include <app/backend/BackendSetup.h>
#include <app/common/RuntimeSetup.h>
#include <app/demo/DemoCommand.h>
#include <app/host/InboundDispatcher.h>
#include <app/replay/SessionRecorder.h>
#include <app/replay/SessionReplay.h>

#include <tests/support/TempDir.h>

#include <backend/Simulator.h>
#include <backend/StudioBackend.h>
#include <engine/core/Engine.h>
#include <engine/core/TestDriver.h>
#include <platform/fs/FileSystem.h>
#include <platform/video/PatternVideo.h>
#include <runtime/bridge/RecordingHost.h>
#include <runtime/common/LocalTime.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using testing::HasSubstr;
const std::string kAssets = VSTUDIO_TEST_ASSETS;

// What a function writes to a FILE*, as a string.
template <class F>
std::string Captured(F&& write) {
  // open_memstream allocates this buffer and updates both variables on flush or close, so they
  // mean nothing while the stream is still being written.
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  write(out);
  // Closing comes before the read below, because it flushes the last bytes and settles buffer and
  // size.
  std::fclose(out);
  // Copies by size rather than up to a null byte, so output that holds null bytes survives; the
  // stream's own memory can then be freed.
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// The timeline's message lines, without the notes of the demo or the replay.
std::string Messages(const std::string& timeline) {
  // A line is kept if it contains either arrow anywhere. This lets a demo's timeline be compared
  // with a replay's, although each adds notes of its own around the messages.
  std::istringstream in(timeline);
  std::string out, line;
  while (std::getline(in, line))
    if (line.find("host->runtime") != std::string::npos || line.find("runtime->host") != std::string::npos)
      out += line + "\n";
  return out;
}

// The result as the replay returned it, with the text it printed meanwhile; failing checks print
// the timeline to show how far it got.
struct Replayed {
  app::ReplayResult result;
  std::string timeline;
};

// Runs one replay in this process with a logger of its own. Leaving until empty sets no last
// frame, leaving snapshot empty asks for no scene, and a sink passed as log collects what the
// replay logs.
Replayed Replay(const std::string& file, std::optional<long> until = std::nullopt,
                std::optional<long> snapshot = std::nullopt, std::shared_ptr<platform::CaptureSink> log = nullptr) {
  Replayed r;
  r.timeline = Captured([&](std::FILE* out) {
    app::ReplayOptions o;
    o.file = file;
    o.until = until;
    o.snapshot = snapshot;
    o.out = out;
    o.logger = std::make_shared<platform::Logger>();  // quiet unless captured
    if (log) o.logger->AddSink(log);
    // The time zone belongs to the whole process, which the other tests of this binary share.
    o.setTimeZone = false;
    r.result = app::RunReplay(o);
  });
  return r;
}

// The shipped demo, recorded into a fresh folder; its built-in backend is
// gone once RunDemo returns.
class RecordedDemo : public testing::Test {
 protected:
  // The timeline is stored before the demo's outcome is asserted, so a failed run prints
  // everything it wrote up to then. A failure here is fatal, and gtest then skips the test body.
  void SetUp() override {
    timeline = Captured([&](std::FILE* out) {
      app::DemoOptions o;
      o.out = out;
      o.logger = std::make_shared<platform::Logger>();
      o.recordFile = file;
      demo = app::RunDemo(o);
    });
    ASSERT_TRUE(demo.ok) << demo.reason << "\n" << timeline;
  }
  // Gives one JSON record per element, without its newline; Write puts the newlines back, so an
  // unedited list makes the same records again.
  std::vector<std::string> SessionLines() const {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The copy goes into the folder that also holds demo.session and its bodies folder. The original
  // stays as it was, so a test can write several edited copies from the same lines.
  std::string Write(const std::string& name, const std::vector<std::string>& lines) const {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    EXPECT_TRUE(platform::fs::WriteFile(dir.File(name), text));
    return dir.File(name);
  }

  // Has to be declared before file, whose initialiser asks it for a path; members are initialised
  // in order of declaration.
  testsupport::TempDir dir;
  std::string file = dir.File("demo.session");
  app::DemoResult demo;
  std::string timeline;
};

TEST_F(RecordedDemo, ReplaysToTheSameTimelineWithItsBackendGoneAndTheSameOutputTwice) {
  Replayed first = Replay(file);
  EXPECT_EQ(first.result.status, 0) << first.result.message << "\n" << first.timeline;
  // Only message lines are compared, because the demo and the replay print different notes.
  EXPECT_EQ(Messages(first.timeline), Messages(timeline));
  EXPECT_EQ(first.result.calls.size(), demo.calls.size());
  EXPECT_THAT(first.timeline,
              HasSubstr("replay matches the recording: " + std::to_string(demo.calls.size()) + " host calls"));
  // Every request of the run has its answer, those it gave up on included.
  EXPECT_THAT(first.timeline, testing::Not(HasSubstr("no answer")));
  // A matching replay says nothing about requests at all, so the bare word is enough to reveal any
  // complaint about one.
  EXPECT_THAT(first.timeline, testing::Not(HasSubstr("request")));

  Replayed second = Replay(file);
  EXPECT_EQ(second.timeline, first.timeline);

  // Up to a frame: the calls until then, compared as far as they go.
  long startFrame = 0;
  // Finds the frame from the calls themselves instead of fixing a number here, so the test still
  // works if loading takes more or fewer frames. It stays 0 if the call never came, which the
  // assertion below catches.
  for (const auto& c : first.result.calls)
    if (c.method == "UnityAndroidStart") startFrame = c.frame;
  ASSERT_GT(startFrame, 0);
  // Up to a frame, with the scene snapshot at its end: the calls until then,
  // compared as far as they go, and the studio as it stood.
  Replayed part = Replay(file, startFrame, startFrame);
  EXPECT_EQ(part.result.status, 0) << part.result.message;
  EXPECT_EQ(part.result.frames, startFrame);
  // The start is the second host call of the demo, so a replay that stops in its frame has made
  // exactly two, and the later recorded calls must not count as missing.
  ASSERT_EQ(part.result.calls.size(), 2u);
  EXPECT_EQ(part.result.calls.back().method, "UnityAndroidStart");
  ASSERT_TRUE(part.result.snapshot);
  auto scene = nlohmann::json::parse(*part.result.snapshot);
  EXPECT_EQ(scene["frame"], startFrame);
  EXPECT_EQ(scene["scene"], "Studio");
  // A third replay to the same frame has to give the same snapshot text, byte for byte.
  EXPECT_EQ(*Replay(file, startFrame, startFrame).result.snapshot, *part.result.snapshot);
}

// Every answer from the studio's resource path is turned into a 404. The replay must then follow
// the failure path, so its second host call is a notice where the recording has the start.
TEST_F(RecordedDemo, AnAnswerEditedToAFailureReplaysToADifferentHostCall) {
  auto lines = SessionLines();
  bool edited = false;
  for (auto& line : lines) {
    // The ordered variant keeps the keys of a record in the order they had in the file when it is
    // dumped again.
    auto j = nlohmann::ordered_json::parse(line);
    if (!j.contains("http") || j["http"]["url"].get<std::string>().find("/unreal/studio/") == std::string::npos)
      continue;
    auto& h = j["http"];
    h["outcome"] = "http-error";
    h["status"] = 404;
    h["error"] = "HTTP 404";
    // The answer now carries its body inline, so the references to a body stored in a file have to
    // go.
    h.erase("toFile");
    h.erase("bodyFile");
    h["body"] = "Not found";
    line = j.dump();
    edited = true;
  }
  // Without this, a changed address would leave the recording unedited and the failure below would
  // be hard to explain.
  ASSERT_TRUE(edited);
  Replayed r = Replay(Write("edited.session", lines));
  EXPECT_EQ(r.result.status, 1);
  EXPECT_THAT(r.result.message,
              HasSubstr("host call 2 differs: recorded UnityAndroidStart(\"Unity加载成功\") in frame"));
  EXPECT_THAT(r.result.message, HasSubstr("replayed UnityAppNotice(\"资源下载失败\") in frame"));
  EXPECT_THAT(r.timeline, HasSubstr("replay differs: host call 2 differs"));
}

// The first carousel picture changes no host call, so only the requests can
// tell that the replay went another way than its run.
TEST_F(RecordedDemo, AnAnswerRemovedByHandIsADifference) {
  // Removes each of the two recorded answers for the picture in turn, then adds one that no
  // request asks for. All three replays must end with status 1.
  const auto lines = SessionLines();
  std::vector<std::size_t> pictures;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(R"("http":)") != std::string::npos &&
        lines[i].find("/files/pictures/one.png") != std::string::npos)
      pictures.push_back(i);
  ASSERT_EQ(pictures.size(), 2u) << "the carousel is shown and stopped while its first picture loads";
  for (std::size_t removed : pictures) {
    SCOPED_TRACE(lines[removed]);
    // Each round starts from the untouched lines, so the second index still points at its own
    // record after the first round's removal.
    auto edited = lines;
    edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(removed));
    Replayed r = Replay(Write("edited.session", edited));
    EXPECT_EQ(r.result.status, 1) << r.timeline;
    // The message has to begin with the requests, which shows that the host calls were not what
    // differed.
    EXPECT_THAT(r.result.message, testing::StartsWith("requests differ: "));
    EXPECT_THAT(r.result.message, HasSubstr("/files/pictures/one.png"));
    EXPECT_THAT(r.timeline, HasSubstr("replay differs: requests differ: "));
    EXPECT_THAT(r.timeline, testing::Not(HasSubstr("replay matches")));
    EXPECT_EQ(Messages(r.timeline), Messages(timeline));  // the host saw nothing else
  }
  // An answer the replay never asks for is a difference as well.
  auto extra = lines;
  // Goes in before the last line, so the recording still finishes with the record it had there.
  extra.insert(extra.end() - 1,
               R"({"f":5,"http":{"n":999,"method":"GET","url":"http://127.0.0.1:1/never","start":4,"outcome":"ok",)"
               R"("status":200,"error":"","bodyBytes":2,"resumedFrom":0,"body":"{}"}})");
  Replayed r = Replay(Write("extra.session", extra));
  EXPECT_EQ(r.result.status, 1) << r.timeline;
  EXPECT_THAT(r.result.message,
              HasSubstr("the run's request 999 (GET http://127.0.0.1:1/never in frame 4) is not made by the replay"));
}

// Walks the whole temporary folder, subfolders included, and searches the raw bytes of each
// regular file, so a token would be found in a stored body as well as in the session.
TEST_F(RecordedDemo, TheLaunchTokenAndTheSpeechTokenAreInNoFileOfTheRecording) {
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    auto bytes = platform::fs::ReadFile(entry.path().string());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->find("demo-token"), std::string::npos) << entry.path();
    EXPECT_EQ(bytes->find(app::kDemoSpeechToken), std::string::npos) << entry.path();
  }
  // Keeps the test from passing on a folder where little or nothing was recorded.
  EXPECT_GT(files, 3u);  // the session and the bodies beside it
  // The launch argument is JSON text inside a JSON string, hence the backslashes before the
  // quotes. Finding the stars shows that the field was recorded and masked, not left out.
  EXPECT_THAT(*platform::fs::ReadFile(file), HasSubstr(R"(\"token\":\"***\")"));
}

// Each frame reads the clock recorded for it: the studio's clock text at the
// end of a frame shows that frame's now, not the one before it nor 1970.
TEST_F(RecordedDemo, AReplayedFrameReadsItsOwnRecordedClock) {
  // A first replay of the unedited file serves only to find the frame in which the studio starts.
  Replayed plain = Replay(file);
  long startFrame = 0;
  for (const auto& c : plain.result.calls)
    if (c.method == "UnityAndroidStart") startFrame = c.frame;
  ASSERT_GT(startFrame, 0);
  const long frame = startFrame + 30;  // the studio shows its clock

  auto lines = SessionLines();
  // 40 times 365 days after the epoch falls in December 2009, far from both 1970 and the present,
  // so neither can be mistaken for an edited clock.
  const auto base = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 40));
  const auto own = base + std::chrono::hours(5) + std::chrono::minutes(17) + std::chrono::seconds(23);
  // The frame before gets 03:00:00 UTC and the tested frame 05:17:23 UTC, so a clock read one
  // frame late shows a different text.
  const auto before = base + std::chrono::hours(3);
  int edited = 0;
  for (auto& line : lines) {
    auto j = nlohmann::ordered_json::parse(line);
    if (!j.contains("clock") || (j["f"] != frame && j["f"] != frame - 1)) continue;
    const auto at = j["f"] == frame ? own : before;
    // The record holds nanoseconds since the epoch as a whole number.
    j["clock"] = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    line = j.dump();
    ++edited;
  }
  // Both frames must have had a clock record; with only one edited, the snapshot could not tell
  // the two apart.
  ASSERT_EQ(edited, 2);
  Replayed r = Replay(Write("clock.session", lines), frame, frame);
  ASSERT_TRUE(r.result.snapshot) << r.result.message;
  // The expected text goes through the local time formatter, so it holds in whatever time zone the
  // test runs.
  EXPECT_THAT(*r.result.snapshot, HasSubstr(R"("text":")" + runtime::FormatLocalTime(own, "HH:mm:ss") + "\""));
}

// The recording and its bodies are for their owner's eyes alone, also where
// an earlier file open to others is written over.
TEST_F(RecordedDemo, TheRecordingIsItsOwnersAlone) {
  namespace stdfs = std::filesystem;
  using stdfs::perms;
  // Used as a mask that keeps the read, write and execute bits of owner, group and others. The
  // checks then expect 0600 for the session file and 0700 for the folder of bodies.
  const perms all = perms::all;
  EXPECT_EQ(stdfs::status(file).permissions() & all, perms::owner_read | perms::owner_write);
  EXPECT_EQ(stdfs::status(file + ".bodies").permissions() & all, perms::owner_all);

  const std::string again = dir.File("again.session");
  ASSERT_TRUE(platform::fs::WriteFile(again, "old"));
  // The earlier file is made readable by group and others (0644), so the 0600 expected below can
  // only come from Create tightening it.
  stdfs::permissions(again, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  std::string error;
  auto writer = app::session::SessionWriter::Create(again, &error);
  ASSERT_TRUE(writer) << error;
  EXPECT_EQ(stdfs::status(again).permissions() & all, perms::owner_read | perms::owner_write);
}

// A video's open and finish come from the recording: the replay plays the
// broadcast video to its end with the media file gone.
TEST(RecordedVideo, ReplaysItsEventsWithoutTheMedia) {
  testsupport::TempDir dir;
  const std::string video = dir.File("clip.mp4");
  // The clip is 64 by 36 pixels, the size that comes back in the recorded open event below.
  auto bytes = platform::EncodePatternVideo({64, 36, 10, 10}, nullptr);
  ASSERT_TRUE(bytes);
  ASSERT_TRUE(platform::fs::WriteFile(video, *bytes));
  // The launch comes from the shipped script, so only the steps are special here: the first gives
  // the video its address, the second plays it, and the exit at 5 leaves time for it to end.
  auto shipped = nlohmann::json::parse(*platform::fs::ReadFile(kAssets + "/demo/script.json"));
  nlohmann::json script{{"launch", shipped["launch"]},
                        {"steps",
                         {{{"at", 0.5},
                           {"object", "U3dAppInteractive"},
                           {"method", "GetText"},
                           {"arg", {{"Items", {{{"code", "video_1"}, {"url", video}}}}}}},
                          {{"at", 1},
                           {"object", "U3dAppInteractive"},
                           {"method", "GetText"},
                           {"arg", {{"Items", {{{"code", "video_1"}, {"eventType", "play"}}}}}}}}},
                        {"exit", {{"at", 5}, {"object", "OutScene"}, {"method", "GetExit"}}}};
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("video.json"), script.dump()));
  const std::string file = dir.File("video.session");
  auto live = std::make_shared<platform::CaptureSink>();
  std::string timeline = Captured([&](std::FILE* out) {
    app::DemoOptions o;
    o.out = out;
    o.scriptFile = dir.File("video.json");
    o.recordFile = file;
    o.logger = std::make_shared<platform::Logger>();
    o.logger->AddSink(live);
    auto demo = app::RunDemo(o);
    EXPECT_TRUE(demo.ok) << demo.reason;
  });
  // The live run must have reached the end of the video itself; otherwise the same message in the
  // replay would have nothing to be compared with.
  ASSERT_TRUE(live->Contains("所有视频播放结束了")) << timeline << live->Joined();
  auto text = *platform::fs::ReadFile(file);
  EXPECT_THAT(text, HasSubstr(R"("event":"video","n":1,"detail":"open 1 0.1 64 36")"));
  EXPECT_THAT(text, HasSubstr(R"("event":"video","n":1,"detail":"finish")"));

  // The media goes before the replay starts, so the open and finish it sees can only come from the
  // session file.
  std::filesystem::remove(video);
  auto log = std::make_shared<platform::CaptureSink>();
  Replayed r = Replay(file, std::nullopt, std::nullopt, log);
  EXPECT_EQ(r.result.status, 0) << r.result.message;
  EXPECT_TRUE(log->Contains("所有视频播放结束了")) << log->Joined();
  EXPECT_FALSE(log->ContainsSubstring("clip.mp4' ")) << "the replay opened the media";
}

TEST(SessionFile, DamagedAndNewerFilesGiveClearErrors) {
  testsupport::TempDir dir;
  const std::string header =
      R"({"format":"vstudio-session","version":1,"program":"vstudio 0.1.0","source":"run","settings":{},"seed":7,"utcOffset":0})";
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // what the message holds after "The session file '<path>' " or the path
  };
  const Case cases[] = {
      {"empty", "", "is empty."},
      {"no session", "hello\n", "is not a vstudio session file: its first line is not a session header"},
      {"other JSON", "{\"format\":\"x\"}\n", "is not a vstudio session file"},
      {"newer",
       R"({"format":"vstudio-session","version":2,"program":"vstudio 9.0.0","source":"run","settings":{},"seed":7,"utcOffset":0})"
       "\n",
       "is of format version 2, which this vstudio does not read (it reads version 1); replay it with the vstudio "
       "that wrote it (vstudio 9.0.0) or a newer one."},
      {"broken line", header + "\n{\"f\":1,\"tick\":0.1}\n{broken\n{\"end\":{}}\n",
       "is damaged: line 3: it is not valid JSON."},
      {"cut off", header + "\n{\"f\":1,\"tick\":0.1}\n{\"f\":2,\"ti", "is damaged: line 3: it is cut off"},
      {"frame skipped", header + "\n{\"f\":2,\"tick\":0.1}\n", "is damaged: line 2: frame 2 begins after frame 0."},
      {"tick below 0", header + "\n{\"f\":1,\"tick\":-0.5}\n",
       "is damaged: line 2: its tick of -0.5 seconds is not a duration from 0 to 5 seconds."},
      {"tick past the bound", header + "\n{\"f\":1,\"tick\":0.1}\n{\"f\":2,\"tick\":5.001}\n",
       "is damaged: line 3: its tick of 5.001 seconds is not a duration from 0 to 5 seconds."},
      {"tick as text", header + "\n{\"f\":1,\"tick\":\"1\"}\n", "is damaged: line 2: its tick is not a duration."},
      {"unknown record", header + "\n{\"f\":1,\"what\":1}\n",
       "is damaged: line 2: it is no record this version knows."},
      {"body file gone",
       header + "\n" +
           R"({"f":1,"http":{"n":1,"method":"GET","url":"u","start":0,"outcome":"ok","status":200,"error":"","bodyBytes":3,"resumedFrom":0,"bodyFile":"s.bodies/1.bin"}})" +
           "\n",
       "is damaged: line 2: it names the body file 's.bodies/1.bin', which is missing."},
      {"header field",
       R"({"format":"vstudio-session","version":1,"program":"p","source":"run","settings":[],"seed":7,"utcOffset":0})"
       "\n",
       "is damaged: line 1: its header has no object 'settings'."},
  };
  // Each case is written under its own name in one folder, which is why newer.session is still
  // there to be replayed after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".session");
    ASSERT_TRUE(platform::fs::WriteFile(path, c.text));
    std::string error;
    EXPECT_FALSE(app::session::ReadSession(path, &error));
    EXPECT_THAT(error, HasSubstr(c.error));
    EXPECT_THAT(error, HasSubstr(path));
  }
  // A file that cannot be read ends the replay with status 2, apart from the 1 of a replay that
  // ran and differed. The reader's own message is passed on.
  Replayed r = Replay(dir.File("newer.session"));
  EXPECT_EQ(r.result.status, 2);
  EXPECT_THAT(r.result.message, HasSubstr("format version 2"));
  EXPECT_EQ(Replay(dir.File("absent.session")).result.message,
            "The session file '" + dir.File("absent.session") + "' cannot be read.");
}

// A run recorded against the simulator on loopback, driven frame by frame.
class LiveRecording : public testing::Test {
 protected:
  // The order matters: the simulator must be running before its address is taken, the settings
  // must be filled in before the recorder and runtime get them, and the host must be wrapped
  // before the runtime is created with it. Attach comes last of the recorder's steps because it
  // needs the finished runtime.
  void SetUp() override {
    studio.Install(sim);
    ASSERT_TRUE(sim.Start());
    settings.backendUrl = sim.BaseUrl();
    settings.dataDir = dir.File("data");
    settings.assetsDir = kAssets;
    settings.speechToken = "speech-secret-42";
    std::string error;
    recorder = app::SessionRecorder::Create(file, "run", settings, &error);
    ASSERT_TRUE(recorder) << error;
    host = recorder->WrapHost(std::make_shared<runtime::RecordingHost>());
    rt = app::CreateRuntime(settings, host, std::make_shared<platform::Logger>(), &error);
    ASSERT_TRUE(rt) << error;
    recorder->Attach(*rt);
    dispatcher = std::make_unique<app::InboundDispatcher>(*rt);
    // Lines reach the recorder only through this callback, so a test has to send them through the
    // dispatcher for them to be recorded.
    dispatcher->onLine = [this](std::string_view line) { recorder->Inbound(line); };
    driver = std::make_unique<engine::TestDriver>(rt->engine(), 0.05);
  }
  // Ends the run and the recording; the file's text.
  std::string Finish() {
    // Takes things down in the reverse of the order SetUp made them. The driver and dispatcher
    // were built on the runtime, and the dispatcher's callback uses the recorder, so they go
    // first. The file is read only once the recorder is gone; a test must not touch the runtime or
    // recorder after this.
    driver.reset();
    dispatcher.reset();
    rt.reset();
    recorder.reset();
    sim.Stop();
    return platform::fs::ReadFile(file).value_or("");
  }

  testsupport::TempDir dir;
  backend::Simulator sim;
  backend::StudioBackend studio;
  app::Settings settings = app::DefaultSettings();
  const std::string file = dir.File("s.session");
  // Declared before the runtime, dispatcher and driver, so when a test stops early without Finish,
  // the recorder is still destroyed after them.
  std::unique_ptr<app::SessionRecorder> recorder;
  std::shared_ptr<runtime::HostActivity> host;
  std::unique_ptr<runtime::Runtime> rt;
  std::unique_ptr<app::InboundDispatcher> dispatcher;
  std::unique_ptr<engine::TestDriver> driver;
};

// Secrets of the launch (its token and token key), of the settings (the
// speech token) and of answers (a like state's fresh token) stay out of the
// file wherever they turn up: the launch line, a request's location, an
// answer, a host call.
TEST_F(LiveRecording, NoSecretReachesTheFile) {
  // The answer brings two new secrets under token fields and repeats the launch's key under the
  // plain name echo, so masking has to work by field name and also by value.
  studio.SetFile("/files/answer.json",
                 R"({"tokenKey":"answer-secret-99","echo":"key-secret-8","data":{"tokenValue":"like-secret-5"}})");
  driver->Frame();
  nlohmann::json launch{{"token", "launch-secret-7"},
                        {"tokenKey", "key-secret-8"},
                        {"tokenLabel", "X-Token"},
                        {"roomId", "1001"},
                        {"path", dir.File("device")}};
  // The launch is dumped twice, once as the text of arg and once with the whole line, so its
  // secrets sit inside escaped JSON.
  dispatcher->Dispatch(nlohmann::json{{"object", "LoadScene"}, {"method", "Model_url"}, {"arg", launch.dump()}}.dump());
  platform::HttpRequest request;
  request.url = sim.BaseUrl() + "/files/answer.json?tok=speech-secret-42";
  auto transfer = rt->engine().http().Start(request);
  host->Call("UnityAppNotice", {"launch-secret-7 / speech-secret-42"});
  // Waits until the answer is in and no other request is running, with a limit so that a stuck
  // transfer fails the test.
  ASSERT_TRUE(driver->UntilIo([&] { return transfer->Done() && rt->engine().http().Active() == 0; }, 600));
  // Has to follow the wait: this value is known as a secret only from the answer that has just
  // arrived.
  host->Call("UnityAppNotice", {"like-secret-5"});  // an answer's token, seen again
  driver->Frames(2);
  const std::string text = Finish();

  // Searches the raw text, so a secret is found in whatever record or level of escaping it sits.
  for (const char* secret :
       {"launch-secret-7", "key-secret-8", "speech-secret-42", "answer-secret-99", "like-secret-5"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in\n" << text;
  EXPECT_THAT(text, HasSubstr("/files/answer.json?tok=***"));
  EXPECT_THAT(text, HasSubstr(R"("call":"UnityAppNotice","args":["*** / ***"])"));
  EXPECT_THAT(text, HasSubstr(R"("call":"UnityAppNotice","args":["***"])"));
  EXPECT_THAT(text, HasSubstr(R"(\"tokenValue\":\"***\")"));
  EXPECT_THAT(text, HasSubstr(R"("end":)"));
}

// The engine polls the network first thing in a frame; a driver may poll
// again between frames, and an answer that ends then is seen by the next
// frame's routines, so that is the frame the recording gives it.
TEST_F(LiveRecording, AnAnswerThatEndsBetweenFramesIsNotedAtTheNextFrame) {
  studio.SetFile("/files/between.json", R"({"ok":1})");
  driver->Frames(3);
  platform::HttpRequest request;
  request.url = sim.BaseUrl() + "/files/between.json";
  auto transfer = rt->engine().http().Start(request);
  // Polls by hand without running a frame, so the answer ends while the frame count stands still.
  // The round limit keeps a lost answer from hanging the test.
  for (int i = 0; i < 500 && !transfer->Done(); ++i) {
    rt->engine().http().WaitForActivity(20);
    rt->engine().http().Poll();
  }
  ASSERT_TRUE(transfer->Done());
  const long between = rt->engine().time().frameCount;
  driver->Frame();
  const std::string text = Finish();
  // Doubled braces are literal ones to fmt. If the count stood at 3 when the request was made and
  // answered, the record must read f 4 and start 3.
  EXPECT_THAT(text, HasSubstr(fmt::format(R"({{"f":{},"http":{{"n":1,"method":"GET","url":"{}","start":{},)",
                                          between + 1, request.url, between)))
      << text;
}

// The host's queries of the run are shown on the replay's timeline with their
// answers, not reported as lines the replay cannot take.
TEST_F(LiveRecording, QueriesOfTheRunAreShownOnTheReplaysTimeline) {
  rt->engine().CreateObject("Probe");
  dispatcher->SetReplySink([](const std::string&) {});
  driver->Frame();
  // The first query succeeds with a number as its id; the second has a text id and names an object
  // that does not exist, so it is answered with an error.
  dispatcher->Dispatch(R"({"query": "scene", "id": 7})");
  dispatcher->Dispatch(R"({"query": "scene", "id": "q", "object": "Nobody"})");
  driver->Frames(2);
  // Called here for closing the file, not for its text; the replay below reads it from disk.
  Finish();
  auto log = std::make_shared<platform::CaptureSink>();
  Replayed r = Replay(file, std::nullopt, std::nullopt, log);
  EXPECT_EQ(r.result.status, 0) << r.result.message << "\n" << r.timeline;
  EXPECT_FALSE(log->ContainsSubstring("queries have no answer here")) << log->Joined();
  EXPECT_THAT(r.timeline, HasSubstr(R"(host->runtime  query                         {"query": "scene", "id": 7})"));
  // A snapshot is shown only by its size, whose digits are left open because the test does not fix
  // the scene's content. The error reply below is short and is expected in full.
  EXPECT_THAT(r.timeline, testing::ContainsRegex(R"(runtime->host  reply +7 scene snapshot, [0-9]+ bytes)"));
  EXPECT_THAT(
      r.timeline,
      HasSubstr(
          R"(runtime->host  reply                         {"reply":"q","error":"No active object is named 'Nobody'."})"));
}

}  // namespace

namespace {

// The PNG files of a folder by name.
std::map<std::string, std::string> Pictures(const std::string& folder) {
  // Keyed by bare file name, so two folders can be compared directly and the unspecified order of
  // the directory iterator does not matter.
  std::map<std::string, std::string> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    pictures[entry.path().filename().string()] = platform::fs::ReadFile(entry.path().string()).value_or("");
  return pictures;
}

TEST(RenderedReplay, AReplayedSessionDrawsTheSamePicturesAsItsRun) {
  testsupport::TempDir dir;
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("short.json"), R"({
    "launch": {"token": "demo-token", "tokenLabel": "Authorization", "roomId": "1001", "path": "{dataDir}/device"},
    "steps": [{"at": 0.2, "object": "U3dAppInteractive", "method": "GetText",
               "arg": {"Items": [{"code": "text_1", "text": "你好", "textColor": "#FFFFFF"}]}}],
    "exit": {"at": 0.6, "object": "OutScene", "method": "GetExit"}})"));
  app::DemoResult demo;
  const std::string demoTimeline = Captured([&](std::FILE* out) {
    app::DemoOptions o;
    o.scriptFile = dir.File("short.json");
    o.out = out;
    o.logger = std::make_shared<platform::Logger>();
    o.recordFile = dir.File("run.session");
    o.frames.framesDir = dir.File("run");
    o.frames.framesEvery = 20;
    demo = app::RunDemo(o);
  });
  ASSERT_TRUE(demo.ok) << demo.reason << "\n" << demoTimeline;

  app::ReplayResult replay;
  const std::string timeline = Captured([&](std::FILE* out) {
    app::ReplayOptions o;
    o.file = dir.File("run.session");
    o.out = out;
    o.logger = std::make_shared<platform::Logger>();
    o.setTimeZone = false;
    o.frames.framesDir = dir.File("replay");
    // Must equal the run's setting above, or the two folders would hold pictures of different
    // frames.
    o.frames.framesEvery = 20;
    replay = app::RunReplay(o);
  });
  ASSERT_EQ(replay.status, 0) << replay.message << "\n" << timeline;
  const auto run = Pictures(dir.File("run")), replayed = Pictures(dir.File("replay"));
  // Two empty folders would also compare equal, so a minimum number of pictures is required first.
  EXPECT_GE(run.size(), 5u);
  // Compares names and file bytes, so one missing picture or one differing pixel fails.
  EXPECT_EQ(run, replayed);
}

}  // namespace

namespace {

// A host may send the launch as an object instead of its text: its secrets
// are masked all the same, in that line and wherever they turn up later.
TEST(SessionFile, ALaunchSentAsAnObjectHasItsSecretsMasked) {
  // One masker serves both calls, because it learns the secret values from the launch line and
  // then replaces them in later text that has no field names.
  app::session::Masker masker;
  const std::string line =
      R"({"object":"LoadScene","method":"Model_url","arg":{"token":"obj-secret-1","tokenKey":"obj-secret-2","roomId":"7"}})";
  const std::string masked = masker.MaskLine(line);
  EXPECT_EQ(masked.find("obj-secret"), std::string::npos) << masked;
  auto parsed = nlohmann::json::parse(masked);
  // The argument must still be an object after masking, with the room number untouched.
  EXPECT_EQ(parsed["arg"], nlohmann::json::parse(R"({"token":"***","tokenKey":"***","roomId":"7"})"));
  EXPECT_EQ(masker.Mask("later obj-secret-1 and obj-secret-2"), "later *** and ***");
}

}  // namespace

namespace {

// Frame numbers are read as every command reads its numbers, and a bad one
// stops the command before anything runs.
TEST(ReplayCommand, FrameNumbersAreCheckedLikeEveryCommandsNumbers) {
  // Covers both spellings of an option, options before and after the file, and bad values of four
  // kinds: no number, below 0, trailing letters, and twenty digits, which no 64-bit integer can
  // hold.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--until", "x", "f.session"}, "--until expects a frame number from 0 to"},
      {{"--until=-1", "f.session"}, "--until expects a frame number from 0 to"},
      {{"--snapshot", "12a", "f.session"}, "--snapshot expects a frame number from 0 to"},
      {{"f.session", "--snapshot", "99999999999999999999"}, "--snapshot expects a frame number from 0 to"},
  };
  for (const auto& [args, error] : cases) {
    testing::internal::CaptureStderr();
    const int status = app::ReplayCommand(args);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2) << args[0];
    // The message must begin with the complaint about the number, so a complaint about the file
    // cannot pass for it.
    EXPECT_THAT(err, testing::StartsWith("vstudio replay: " + error)) << err;
  }
}

}  // namespace
