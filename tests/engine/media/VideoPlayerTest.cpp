#include <engine/media/AudioSystem.h>
#include <engine/media/VideoPlayer.h>
#include <engine/media/VideoSystem.h>
#include <engine/media/VideoWorker.h>

#include <engine/core/GameObject.h>
#include <engine/ui/Ui.h>
#include <platform/audio/Audio.h>
#include <platform/fs/FileSystem.h>
#include <platform/video/PatternVideo.h>
#include <tests/support/BackendFixture.h>
#include <tests/support/EngineHarness.h>
#include <tests/support/Gate.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using engine::VideoEvent;
using engine::VideoPlayer;

namespace {

std::string Pattern(int pictures) {
  std::string error;
  auto bytes = platform::EncodePatternVideo({64, 36, 10, pictures}, &error);
  EXPECT_TRUE(bytes) << error;
  return bytes.value_or("");
}

// Frames of 50 ms on a player on a raw image; between frames the decoder
// gets the time it needs, so what each frame shows is exact.
class VideoPlayerTest : public testsupport::BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("ten.mp4"), Pattern(10)));
    auto* o = h.engine().CreateObject("Video", nullptr, true);
    raw = o->AddComponent<engine::RawImage>();
    player = o->AddComponent<VideoPlayer>();
    listener = h.engine().System<engine::VideoSystem>().AddListener([this](const engine::VideoNotice& n) {
      events.push_back(n.event);
      if (n.event == VideoEvent::Error) reasons.push_back(n.detail);
    });
    h.driver().Frame();
  }
  void Frames(int n, long waitMs = 5000) {
    for (int i = 0; i < n; ++i) {
      engine::WaitForVideoWork(waitMs);
      h.driver().Frame();
    }
  }
  // The picture on the surface, by its grey level; -1 for none.
  int Shown() const {
    if (!raw->texture) return -1;
    const auto& t = *raw->texture;
    return platform::PatternIndexOfGrey(t.rgba[(static_cast<std::size_t>(t.height / 2) * t.width + t.width / 2) * 4]);
  }
  int Errors() {
    int n = 0;
    for (const auto& line : h.log().Lines())
      if (line.level == platform::LogLevel::Error) ++n;
    return n;
  }
  // A pattern video at tone.mp4 whose sound is a sine at `hz`.
  void WriteTone(int hz) {
    std::string error;
    auto tone = platform::EncodePatternVideo({64, 36, 10, 10, hz}, &error);
    ASSERT_TRUE(tone) << error;
    ASSERT_TRUE(platform::fs::WriteFile(dir.File("tone.mp4"), *tone));
  }
  // The samples of a finished audio recording.
  void ReadRecording(const std::string& wav, std::vector<float>* samples, int* rate) {
    auto bytes = platform::fs::ReadFile(wav);
    ASSERT_TRUE(bytes);
    std::string error;
    auto clip = platform::DecodeWav(*bytes, &error);
    ASSERT_TRUE(clip) << error;
    *samples = std::move(clip->samples);
    *rate = clip->sampleRate;
  }
  bool OpenAndWait(const std::string& location, bool autoPlay = true) {
    if (!player->OpenMedia(location, autoPlay)) return false;
    for (int i = 0; i < 100 && player->state() == VideoPlayer::State::Opening; ++i) Frames(1);
    return player->state() == VideoPlayer::State::Ready;
  }

  testsupport::TempDir dir;
  testsupport::EngineHarness h{{}, 0.05};
  engine::RawImage* raw = nullptr;
  VideoPlayer* player = nullptr;
  int listener = 0;
  std::vector<VideoEvent> events;
  std::vector<std::string> reasons;
};

TEST_F(VideoPlayerTest, ShowsEachPictureAtItsTimeOnRealTimeThenFinishes) {
  h.engine().SetTimeScale(0);  // video follows real time
  ASSERT_TRUE(OpenAndWait(dir.File("ten.mp4")));
  EXPECT_EQ(events, std::vector<VideoEvent>{VideoEvent::Opened});
  EXPECT_NEAR(player->duration(), 1.0, 1e-6);
  EXPECT_EQ(player->width(), 64);
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(player->currentTexture(), raw->texture);
  const double start = player->position();
  Frames(10);  // 0.5 s
  EXPECT_NEAR(player->position() - start, 0.5, 1e-6);
  EXPECT_EQ(Shown(), static_cast<int>((player->position() + 1e-6) * 10));
  Frames(30);
  EXPECT_TRUE(player->IsFinished());
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(Shown(), 9);
  EXPECT_NEAR(player->position(), 1.0, 1e-6);
  EXPECT_EQ((std::vector<VideoEvent>{VideoEvent::Opened, VideoEvent::Finished}), events);
  EXPECT_EQ(Errors(), 0);

  // Rewinding plays it again from the first picture.
  player->Rewind();
  EXPECT_FALSE(player->IsFinished());
  Frames(2);
  EXPECT_LE(Shown(), 1);
  Frames(20);
  EXPECT_TRUE(player->IsFinished());
}

TEST_F(VideoPlayerTest, TheClockHoldsWhileDisabledInactiveOrAtRateZero) {
  player->SetEnabled(false);
  ASSERT_TRUE(OpenAndWait(dir.File("ten.mp4")));
  Frames(10);
  EXPECT_EQ(player->position(), 0);  // opened before being enabled: nothing lost unseen
  EXPECT_EQ(Shown(), -1);
  player->SetEnabled(true);
  Frames(4);
  EXPECT_NEAR(player->position(), 0.2, 1e-6);  // the first of the four frames shows picture 0

  struct Hold {
    const char* what;
    std::function<void(bool)> hold;
  };
  const Hold holds[] = {
      {"rate 0", [&](bool on) { player->SetPlaybackRate(on ? 0.0f : 1.0f); }},
      {"inactive", [&](bool on) { player->gameObject().SetActive(!on); }},
      {"paused", [&](bool on) { on ? player->Pause() : player->Play(); }},
  };
  for (const Hold& hold : holds) {
    SCOPED_TRACE(hold.what);
    const double at = player->position();
    const int shown = Shown();
    hold.hold(true);
    Frames(6);
    EXPECT_EQ(player->position(), at);
    EXPECT_EQ(Shown(), shown);
    hold.hold(false);
    Frames(2);
    EXPECT_NEAR(player->position(), at + 0.1, 1e-6);
  }
  player->SetPlaybackRate(-3);
  EXPECT_EQ(player->playbackRate(), 0);
}

TEST_F(VideoPlayerTest, OpeningAnotherVideoClearsTheFinishedStateAtOnce) {
  ASSERT_TRUE(OpenAndWait(dir.File("ten.mp4")));
  Frames(25);
  ASSERT_TRUE(player->IsFinished());
  EXPECT_TRUE(player->OpenMedia(dir.File("ten.mp4"), false));
  EXPECT_FALSE(player->IsFinished());
  EXPECT_EQ(player->state(), VideoPlayer::State::Opening);
  EXPECT_EQ(raw->texture, nullptr);
  Frames(30);
  EXPECT_EQ(player->position(), 0);  // no auto-play
  EXPECT_EQ(Shown(), 0);
  player->Play();
  Frames(25);
  EXPECT_TRUE(player->IsFinished());
}

TEST_F(VideoPlayerTest, LoopingStartsAgainAndNeverFinishes) {
  player->loop = true;
  ASSERT_TRUE(OpenAndWait(dir.File("ten.mp4")));
  std::vector<int> shown;
  for (int i = 0; i < 50; ++i) {
    Frames(1);
    shown.push_back(Shown());
  }
  EXPECT_FALSE(player->IsFinished());
  int wraps = 0;
  for (std::size_t i = 1; i < shown.size(); ++i)
    if (shown[i] < shown[i - 1]) ++wraps;
  EXPECT_EQ(wraps, 2);
  EXPECT_EQ(events, std::vector<VideoEvent>{VideoEvent::Opened});
}

TEST_F(VideoPlayerTest, WhatCannotBePlayedIsOneErrorLineAndTheFailedState) {
  const std::string whole = Pattern(10);
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("half.mp4"), whole.substr(0, whole.size() / 2)));
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("noise.mp4"), std::string(3000, '\x17')));
  struct Case {
    std::string location;
    bool refusedAtOnce;
    const char* line;  // the start of the error line
  };
  const Case cases[] = {
      {dir.File("missing.mp4"), false, "The video '/"},
      {dir.File("half.mp4"), false, "The video '/"},
      {dir.File("noise.mp4"), false, "The video '/"},
      {"http://127.0.0.1:1/refused.mp4", false, "The video 'http://127.0.0.1:1/refused.mp4' cannot be opened"},
      {"pipe:0", true, "The video 'pipe:0' is neither an absolute path nor an http(s) URL; it is not opened."},
      {"videos/relative.mp4", true, "The video 'videos/relative.mp4' is neither"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    h.log().Clear();
    events.clear();
    EXPECT_EQ(player->OpenMedia(c.location, true), !c.refusedAtOnce);
    Frames(5);
    EXPECT_EQ(player->state(), VideoPlayer::State::Failed);
    EXPECT_FALSE(player->IsFinished());
    EXPECT_EQ(player->currentTexture(), nullptr);
    EXPECT_EQ(events, std::vector<VideoEvent>{VideoEvent::Error});
    ASSERT_EQ(Errors(), 1);
    EXPECT_EQ(h.log().Lines().back().text.rfind(c.line, 0), 0u) << h.log().Lines().back().text;
  }
}

// For the length of a test, this process's standard input is a pipe that
// holds one host line, as it does under a host.
class HostInput {
 public:
  HostInput() {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe(ends), 0);
    read_ = ends[0];
    saved_ = ::dup(STDIN_FILENO);
    EXPECT_EQ(::dup2(read_, STDIN_FILENO), STDIN_FILENO);
    EXPECT_EQ(::write(ends[1], kLine, std::strlen(kLine)), static_cast<ssize_t>(std::strlen(kLine)));
    ::close(ends[1]);  // a reader would see the end, never wait
  }
  ~HostInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    ::close(read_);
  }
  // What is still waiting in the pipe.
  std::string Left() {
    std::string left;
    char buffer[256];
    ::fcntl(read_, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(read_, buffer, sizeof buffer)) > 0;) left.append(buffer, static_cast<std::size_t>(n));
    return left;
  }
  static constexpr char kLine[] = "{\"object\": \"LoadScene\", \"method\": \"Model_url\"}\n";

 private:
  int read_ = -1;
  int saved_ = -1;
};

// Only a regular file is a local video: a device, FIFO or socket is refused
// on the descriptor that was opened, before FFmpeg reads a byte of it (the
// host's lines come on standard input) and without waiting for a writer.
TEST_F(VideoPlayerTest, ALocalVideoIsARegularFileNeverADeviceFifoOrSocket) {
  HostInput input;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.File("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  ASSERT_EQ(::symlink(dir.File("fifo").c_str(), dir.File("fifo.mp4").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/stdin", dir.File("stdin.mp4").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("ten.mp4").c_str(), dir.File("link.mp4").c_str()), 0);
  struct Case {
    std::string location;
    std::string reason;
  };
  const Case cases[] = {
      {"/dev/stdin", "is not a regular file"},
      {"/proc/self/fd/0", "is not a regular file"},
      {dir.File("stdin.mp4"), "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
      {dir.File("fifo"), "is not a regular file"},
      {dir.File("fifo.mp4"), "is not a regular file"},
      {socketPath, "cannot be opened: No such device or address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    h.log().Clear();
    events.clear();
    ASSERT_TRUE(player->OpenMedia(c.location, true));
    Frames(5);
    EXPECT_EQ(player->state(), VideoPlayer::State::Failed);
    EXPECT_EQ(events, std::vector<VideoEvent>{VideoEvent::Error});
    ASSERT_EQ(Errors(), 1);
    EXPECT_EQ(h.log().Lines().back().text, "The video '" + c.location + "' " + c.reason + ".");
  }
  ::close(server);
  EXPECT_EQ(input.Left(), HostInput::kLine);
  // A link to a regular file is a regular file.
  ASSERT_TRUE(OpenAndWait(dir.File("link.mp4")));
  Frames(25);
  EXPECT_TRUE(player->IsFinished());
}

TEST_F(VideoPlayerTest, PlaysOverLoopbackAndASlowServerNeverHoldsAFrame) {
  const std::string video = Pattern(10);
  testsupport::Gate gate;
  sim.Route("GET", "/ten.mp4", [&](const backend::Request&) { return backend::Response{200, video, "video/mp4"}; });
  sim.Route("GET", "/held.mp4", [&](const backend::Request&) {
    gate.Pass();
    return backend::Response{200, video, "video/mp4"};
  });
  ASSERT_TRUE(OpenAndWait(Url("/ten.mp4")));
  Frames(25);
  EXPECT_TRUE(player->IsFinished());

  // The answer is held at the server while frames go on.
  ASSERT_TRUE(player->OpenMedia(Url("/held.mp4"), true));
  ASSERT_TRUE(gate.WaitUntilHeld(1));
  const long before = h.engine().time().frameCount;
  for (int i = 0; i < 100; ++i) {
    h.driver().Frame();
    // Each frame ended while the server still held the answer (a frame that
    // waited for it would wait until the gate gives up), and the clock of the
    // frames moved on while the video's did not.
    ASSERT_EQ(gate.held(), 1) << "frame " << i;
    ASSERT_EQ(h.engine().time().frameCount - before, i + 1);
    ASSERT_EQ(player->state(), VideoPlayer::State::Opening);
    ASSERT_EQ(player->position(), 0);
  }
  gate.Open();
  ASSERT_TRUE(OpenAndWait(Url("/held.mp4")));
  Frames(25);
  EXPECT_TRUE(player->IsFinished());
  EXPECT_EQ(Errors(), 0);
}

// The pattern video with its track's declared duration cut to `fraction`
// of what it was; the pictures and their times stay.
std::string WithShortTrackDuration(std::string mp4, double fraction) {
  const std::size_t mdhd = mp4.find("mdhd");
  EXPECT_NE(mdhd, std::string::npos);
  EXPECT_EQ(mp4[mdhd + 4], 0);  // version 0: 32-bit times
  auto get32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<std::uint8_t>(mp4[at + k]);
    return v;
  };
  const std::size_t durationAt = mdhd + 4 + 16;
  const auto shorter = static_cast<std::uint32_t>(get32(durationAt) * fraction);
  for (int k = 0; k < 4; ++k) mp4[durationAt + k] = static_cast<char>((shorter >> (24 - 8 * k)) & 0xff);
  return mp4;
}

// A container may say it ends before its last picture's time is over.
TEST_F(VideoPlayerTest, TheLastPictureIsShownForItsFullTimeWhenTheDurationEndsEarlier) {
  ASSERT_TRUE(platform::fs::WriteFile(dir.File("short.mp4"), WithShortTrackDuration(Pattern(10), 0.92)));
  ASSERT_TRUE(OpenAndWait(dir.File("short.mp4")));
  ASSERT_LT(player->duration(), 0.95);  // the file's own duration is short
  int lastShownFrames = 0;
  for (int i = 0; i < 40 && !player->IsFinished(); ++i) {
    Frames(1);
    if (Shown() == 9) ++lastShownFrames;
  }
  ASSERT_TRUE(player->IsFinished());
  EXPECT_EQ(Shown(), 9);
  EXPECT_NEAR(player->position(), 1.0, 1e-6);
  // Shown at 0.9, still at 0.95, and finished by the frame at 1.0.
  EXPECT_EQ(lastShownFrames, 3);
}

// A web stream whose answer stops at 70 % until the test lets it go on: the
// pictures before play, then the clock waits for the rest instead of running
// on into pictures it does not have.
TEST_F(VideoPlayerTest, AStreamThatStallsWhilePlayingHoldsTheClockUntilItsPicturesCome) {
  std::string error;
  // An MPEG-TS stream is read front to back; opening reads the first 5 s.
  auto ts = platform::EncodePatternVideo({64, 36, 10, 100, 0, "mpegts"}, &error);
  ASSERT_TRUE(ts) << error;
  testsupport::Gate gate;
  sim.Route("GET", "/live.ts", [&](const backend::Request&) { return backend::Response{200, *ts, "video/mp2t"}; });
  backend::Fault pause;
  pause.stallAfter = static_cast<int>(ts->size() * 7 / 10);
  pause.atStall = [&] { gate.Pass(); };
  pause.noRanges = true;  // one answer, read front to back
  sim.SetFault("/live.ts", pause);
  ASSERT_TRUE(OpenAndWait(Url("/live.ts")));
  // Whatever the worker has decoded so far, the clock never runs past the
  // picture shown by more than a picture's time; once the worker waits on
  // the server and its pictures are used up, the clock stands.
  double held = -1;
  int still = 0;
  for (int i = 0; i < 400 && still < 10; ++i) {
    Frames(1, 20);
    ASSERT_LE(player->position(), player->pictureSeconds() + 0.1 + 1e-6) << "frame " << i;
    still = player->position() == held ? still + 1 : 0;
    held = player->position();
  }
  ASSERT_EQ(still, 10) << "the clock never stopped";
  EXPECT_EQ(gate.held(), 1);
  EXPECT_GT(held, 5.0);
  EXPECT_LT(held, 7.5);  // where the answer stopped
  EXPECT_FALSE(player->IsFinished());
  EXPECT_EQ(player->state(), VideoPlayer::State::Ready);
  const int shown = Shown();
  EXPECT_EQ(shown, static_cast<int>((held + 1e-6) * 10) % platform::kPatternGreys);
  gate.Open();
  // The pictures after the stall come next, none skipped.
  int next = shown;
  while (next == shown && !player->IsFinished()) {
    Frames(1);
    next = Shown();
  }
  EXPECT_EQ(next, (shown + 1) % platform::kPatternGreys);
  for (int i = 0; i < 200 && !player->IsFinished(); ++i) Frames(1);
  EXPECT_TRUE(player->IsFinished());
  EXPECT_NEAR(player->position(), 10.0, 1e-6);
  EXPECT_EQ(Errors(), 0);
}

TEST_F(VideoPlayerTest, AServerThatStallsIsAnErrorNotAWaitForever) {
  const std::string video = Pattern(10);
  sim.Route("GET", "/stall.mp4", [&](const backend::Request&) { return backend::Response{200, video, "video/mp4"}; });
  backend::Fault stall;
  stall.stallAfter = 64;
  sim.SetFault("/stall.mp4", stall);
  player->ioTimeoutSeconds = 0.3f;
  ASSERT_TRUE(player->OpenMedia(Url("/stall.mp4"), true));
  int frames = 0;
  while (player->state() == VideoPlayer::State::Opening && frames < 2000) {
    Frames(1, 10);
    ++frames;
  }
  EXPECT_EQ(player->state(), VideoPlayer::State::Failed);
  EXPECT_EQ(events, std::vector<VideoEvent>{VideoEvent::Error});
  EXPECT_EQ(Errors(), 1);
}

TEST_F(VideoPlayerTest, ADestroyedOrReopenedPlayerLeavesNoWorkerBehind) {
  testsupport::Gate gate;
  sim.Route("GET", "/held.mp4", [&](const backend::Request&) {
    gate.Pass();
    return backend::Response{404, "", "text/plain"};
  });
  auto* system = &h.engine().System<engine::VideoSystem>();
  ASSERT_TRUE(player->OpenMedia(Url("/held.mp4"), true));
  ASSERT_TRUE(gate.WaitUntilHeld(1));
  ASSERT_TRUE(player->OpenMedia(dir.File("ten.mp4"), true));  // the held one is retired, not waited for
  EXPECT_EQ(system->retiring(), 1u);
  h.engine().Destroy(&player->gameObject());
  h.driver().Frame();
  gate.Open();  // the retired open now fails, unheard
  for (int i = 0; i < 200 && system->retiring() > 0; ++i) Frames(1, 20);
  EXPECT_EQ(system->retiring(), 0u);
  EXPECT_EQ(std::count(events.begin(), events.end(), VideoEvent::Error), 0);
  EXPECT_EQ(Errors(), 0);
}

TEST_F(VideoPlayerTest, ItsSoundJoinsTheRecordingUnlessMuted) {
  ASSERT_NO_FATAL_FAILURE(WriteTone(440));
  std::string error;
  auto& audio = h.engine().System<engine::AudioSystem>();
  for (bool muted : {false, true}) {
    SCOPED_TRACE(muted ? "muted" : "heard");
    const std::string wav = dir.File(muted ? "muted.wav" : "heard.wav");
    ASSERT_TRUE(audio.RecordTo(wav, &error)) << error;
    player->SetMuted(muted);
    ASSERT_TRUE(OpenAndWait(dir.File("tone.mp4")));
    Frames(25);
    ASSERT_TRUE(player->IsFinished());
    audio.StopRecording();
    std::vector<float> samples;
    int rate = 0;
    ASSERT_NO_FATAL_FAILURE(ReadRecording(wav, &samples, &rate));
    ASSERT_FALSE(samples.empty());
    double sum = 0;
    for (float x : samples) sum += static_cast<double>(x) * x;
    const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
    if (muted) {
      EXPECT_LT(rms, 1e-4);
    } else {
      EXPECT_GT(rms, 0.2);  // a 0.5 sine over most of the recording
    }
  }
}

// The recorded sound of a looping video: each pass sounds as the first one
// did, at the same place in it.
TEST_F(VideoPlayerTest, ALoopingVideosSoundKeepsItsPlaceInTheRecordingAfterTheFirstPass) {
  // 450 Hz: a shift by a 50 ms frame would turn the tone's phase over.
  ASSERT_NO_FATAL_FAILURE(WriteTone(450));
  std::string error;
  auto& audio = h.engine().System<engine::AudioSystem>();
  const std::string wav = dir.File("loop.wav");
  ASSERT_TRUE(audio.RecordTo(wav, &error)) << error;
  player->loop = true;
  ASSERT_TRUE(OpenAndWait(dir.File("tone.mp4")));
  constexpr int kFrames = 80;  // four passes
  Frames(kFrames);
  audio.StopRecording();
  std::vector<float> samples;
  int sampleRate = 0;
  ASSERT_NO_FATAL_FAILURE(ReadRecording(wav, &samples, &sampleRate));
  const std::size_t rate = static_cast<std::size_t>(sampleRate);
  const std::size_t pass = rate;  // one second
  // Where the passes begin, give or take a frame: the recording's first
  // frames came before the open.
  ASSERT_GE(samples.size(), kFrames * rate / 20);
  const std::size_t start = samples.size() - kFrames * rate / 20;
  auto window = [&](std::size_t from, std::size_t n) {
    return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(from),
                              samples.begin() + static_cast<std::ptrdiff_t>(from + n));
  };
  // The middle of each pass, away from where the encoder fades in and out.
  const std::size_t from = pass / 5, n = pass * 3 / 5;
  const std::vector<float> first = window(start + from, n);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const std::vector<float> again = window(start + k * pass + from, n);
    double dot = 0, a = 0, b = 0;
    for (std::size_t i = 0; i < n; ++i) {
      dot += static_cast<double>(first[i]) * again[i];
      a += static_cast<double>(first[i]) * first[i];
      b += static_cast<double>(again[i]) * again[i];
    }
    EXPECT_GT(std::sqrt(b / static_cast<double>(n)), 0.2);  // it sounds
    EXPECT_GT(dot / std::sqrt(a * b), 0.9);                 // in the same place
  }
}

}  // namespace
