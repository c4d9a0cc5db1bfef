/*
 * Builds WAV data in memory, plays it through sources in an engine that steps 0.1 s a frame, and
 * checks what scripts, the scene snapshot, the recorded file and a tap get from it. Playback
 * follows the engine's real time, so the number of frames run fixes each expected position and
 * sample. The recording tests stop the recording before they read the file back, and the tap test
 * compares the stretch of sound that file and tap have in common.
 */
#include <engine/media/AudioClip.h>
#include <engine/media/AudioSource.h>
#include <engine/media/AudioSystem.h>

#include <engine/core/GameObject.h>
#include <engine/snapshot/SceneSnapshot.h>
#include <platform/audio/Audio.h>
#include <platform/audio/WavWriter.h>
#include <platform/fs/FileSystem.h>
#include <tests/support/EngineHarness.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

using engine::AudioClip;
using engine::AudioSource;

namespace {

// Each sample has the same value, so one sample of a later mix tells which sources were sounding.
// The buffer holds frames times channels: 1 s of stereo at 22050 Hz is 44100 floats. Zero seconds
// gives a WAV without samples.
std::string ConstantWav(int rate, int channels, double seconds, float value) {
  std::vector<float> samples(static_cast<std::size_t>(std::lround(seconds * rate)) * static_cast<std::size_t>(channels),
                             value);
  return platform::EncodeWav16(rate, channels, std::span<const float>(samples));
}

TEST(AudioClip, ReadsWhatTheWavHolds) {
  struct Case {
    const char* label;
    std::string bytes;
    // Loaded and playable differ: a WAV without samples loads and keeps its rate and channels, yet
    // cannot be played. Bytes that are no WAV leave the numbers at 0 and set an error.
    bool loaded;
    int frequency, channels;
    std::int64_t frames;
  };
  const Case cases[] = {
      {"mono", ConstantWav(16000, 1, 0.5, 0.25f), true, 16000, 1, 8000},
      {"stereo", ConstantWav(22050, 2, 1.0, 0.25f), true, 22050, 2, 22050},
      {"noSamples", ConstantWav(16000, 1, 0, 0), true, 16000, 1, 0},
      {"jsonError", R"({"err_no":502,"err_msg":"access token invalid"})", false, 0, 0, 0},
      {"empty", "", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto clip = AudioClip::FromWav(c.bytes, c.label);
    EXPECT_EQ(clip->loaded(), c.loaded) << c.label;
    EXPECT_EQ(clip->frequency(), c.frequency) << c.label;
    EXPECT_EQ(clip->channels(), c.channels) << c.label;
    // Counts frames, not single values: the stereo clip reports 22050, not 44100.
    EXPECT_EQ(clip->samples(), c.frames) << c.label;
    EXPECT_EQ(clip->playable(), c.frames > 0) << c.label;
    EXPECT_EQ(clip->error().empty(), c.loaded) << c.label;
    // Clips that failed to load have frequency 0, which would make the division meaningless.
    if (c.frequency) {
      EXPECT_DOUBLE_EQ(clip->length(), static_cast<double>(c.frames) / c.frequency) << c.label;
    }
  }
}

// Reads the source's state in its own frame step, as narration code would.
class Watcher : public engine::Component {
  VSTUDIO_COMPONENT(Watcher)
 public:
  // Both steps note the state, so a test can tell whether it changed between them within one
  // frame.
  void Update() override { seenInUpdate.push_back(source->isPlaying()); }
  void LateUpdate() override { seenInLate.push_back(source->isPlaying()); }
  AudioSource* source = nullptr;
  std::vector<bool> seenInUpdate, seenInLate;
};

class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* o = h.engine().CreateObject("Speaker");
    source = o->AddComponent<AudioSource>();
  }
  // With 0.1 s a frame, three frames of playing put the position at 0.3 s.
  testsupport::EngineHarness h{{}, 0.1};
  AudioSource* source = nullptr;
};

// Covers unreadable bytes, a WAV without samples and no clip at all. No frame runs after Play, so
// the refusal has to come from Play itself and not from a later polling step.
TEST_F(AudioSourceTest, ClipsThatCannotPlayAreNotPlayingFromTheStart) {
  for (std::string bytes : {std::string("not audio"), ConstantWav(16000, 1, 0, 0)}) {
    source->SetClip(AudioClip::FromWav(bytes));
    source->Play();
    EXPECT_FALSE(source->isPlaying());
  }
  source->SetClip(nullptr);
  source->Play();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, PlaysOnRealTimeUntilTheClipEndsAndEveryStepSeesTheSameState) {
  auto* watcher = h.engine().CreateObject("Watcher")->AddComponent<Watcher>();
  watcher->source = source;
  source->SetClip(AudioClip::FromWav(ConstantWav(16000, 1, 0.25, 0.5f)));
  h.engine().SetTimeScale(0);  // a paused game clock does not hold audio
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  h.driver().Frame();
  EXPECT_NEAR(source->time(), 0.1, 1e-9);
  h.driver().Frame();
  EXPECT_NEAR(source->time(), 0.2, 1e-9);
  h.driver().Frame();  // 0.3 s: past the end in this frame's polling step
  EXPECT_FALSE(source->isPlaying());
  // A clip that ran out goes back to 0 instead of resting at its length of 0.25 s.
  EXPECT_EQ(source->time(), 0);
  // The third frame's Update already sees false, so the end is noticed before components update. A
  // script that waits for the end can act in that same frame.
  EXPECT_EQ(watcher->seenInUpdate, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(watcher->seenInLate, watcher->seenInUpdate);
}

TEST_F(AudioSourceTest, PauseHoldsThePositionAndUnPauseGoesOn) {
  source->SetClip(AudioClip::FromWav(ConstantWav(16000, 1, 1.0, 0.5f)));
  source->Play();
  h.driver().Frames(3);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(source->isPaused());
  // Counting these frames would bring the position to 0.8 s; it must still be 0.3 s. The two
  // frames after UnPause then lead to 0.5 s.
  h.driver().Frames(5);
  EXPECT_NEAR(source->time(), 0.3, 1e-9);
  source->UnPause();
  h.driver().Frames(2);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.5, 1e-9);
  source->UnPause();  // not paused: nothing changes
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->time(), 0);
  source->UnPause();  // a stopped source does not start by it
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, TheSnapshotShowsWhatIsPlaying) {
  // The second argument names the clip, and the snapshot reports that name. A name outside ASCII
  // also shows that the text survives the trip through JSON.
  source->SetClip(AudioClip::FromWav(ConstantWav(16000, 1, 1.0, 0.5f), "你好"));
  source->Play();
  h.driver().Frames(2);
  auto text = h.engine().System<engine::SceneSnapshot>().Write();
  ASSERT_TRUE(text.has_value());
  auto audio = nlohmann::json::parse(*text)["audio"];
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0]["path"], "Speaker");
  EXPECT_EQ(audio[0]["clip"], "你好");
  EXPECT_EQ(audio[0]["state"], "playing");
  EXPECT_NEAR(audio[0]["time"].get<double>(), 0.2, 1e-9);
  EXPECT_DOUBLE_EQ(audio[0]["length"].get<double>(), 1.0);
}

TEST_F(AudioSourceTest, ANewClipOrADisabledSourceStopsThePlaying) {
  source->SetClip(AudioClip::FromWav(ConstantWav(16000, 1, 1.0, 0.5f)));
  source->Play();
  h.driver().Frame();
  // The new clip holds the same sound, yet setting it still ends the playing; it takes another
  // Play to go on.
  source->SetClip(AudioClip::FromWav(ConstantWav(16000, 1, 1.0, 0.5f)));
  EXPECT_FALSE(source->isPlaying());
  source->Play();
  source->SetEnabled(false);
  EXPECT_FALSE(source->isPlaying());
  source->Play();  // disabled: refused
  EXPECT_FALSE(source->isPlaying());
}

// The recording's mono samples.
std::vector<float> ReadRecording(const std::string& path) {
  auto bytes = platform::fs::ReadFile(path);
  // An empty result is enough here, since the callers assert the exact number of samples.
  if (!bytes) return {};
  auto clip = platform::DecodeWav(*bytes, nullptr);
  // EXPECT and a separate return are used because gtest's ASSERT macros need a function that
  // returns void.
  EXPECT_TRUE(clip.has_value());
  if (!clip) return {};
  EXPECT_EQ(clip->sampleRate, engine::AudioSystem::kRecordRate);
  EXPECT_EQ(clip->channels, 1);
  return clip->samples;
}

TEST_F(AudioSourceTest, RecordingMixesWhatSourcesPlayOnTheRuntimeClock) {
  testsupport::TempDir dir;
  const std::string path = dir.File("out.wav");
  auto& audio = h.engine().System<engine::AudioSystem>();
  std::string error;
  // Recording starts before the first frame, so a time in the file is simply the frames run so far
  // times 0.1 s.
  ASSERT_TRUE(audio.RecordTo(path, &error)) << error;

  auto* second = h.engine().CreateObject("Second")->AddComponent<AudioSource>();
  // Both channels hold 0.4, so the mono mix is 0.4 too. The second source adds 0.2 at volume 0.5,
  // which is 0.1, for a sum of 0.5 while both play. The differing sample rates make the mixer
  // convert each clip to the recording's rate.
  source->SetClip(AudioClip::FromWav(ConstantWav(16000, 2, 0.2, 0.4f)));
  second->SetClip(AudioClip::FromWav(ConstantWav(22050, 1, 0.1, 0.2f)));
  second->volume = 0.5f;
  h.driver().Frames(2);  // 0.0-0.2 s silence
  source->Play();
  second->Play();
  h.driver().Frames(3);  // 0.2-0.3 s both, 0.3-0.4 s the first, then silence
  // A muted source adds nothing to the mix, but the file must still grow by these two frames.
  source->mute = true;
  source->Play();
  h.driver().Frames(2);  // 0.5-0.7 s muted
  audio.StopRecording();

  std::vector<float> out = ReadRecording(path);
  constexpr int kRate = engine::AudioSystem::kRecordRate;
  // Seven frames of 0.1 s. Adding 0.5 before the cast rounds to the nearest sample, as 0.7 has no
  // exact binary form.
  ASSERT_EQ(out.size(), static_cast<std::size_t>(0.7 * kRate + 0.5));
  auto at = [&](double seconds) { return out[static_cast<std::size_t>(seconds * kRate)]; };
  const struct {
    double seconds;
    // Probes next to a change stay 0.01 s away from it, so they do not depend on the exact sample
    // at which a source starts or ends.
    float value;
  } expected[] = {{0.05, 0},    {0.19, 0}, {0.21, 0.5f}, {0.29, 0.5f}, {0.31, 0.4f},
                  {0.39, 0.4f}, {0.41, 0}, {0.55, 0},    {0.69, 0}};
  for (const auto& e : expected) EXPECT_NEAR(at(e.seconds), e.value, 1e-3) << e.seconds << " s";
}

// A tap hears the same mix as the file, on one clock, whichever began first.
TEST_F(AudioSourceTest, ATapTakesTheMixOnTheClockTheRecordingShares) {
  struct Tap : engine::AudioTap {
    // Blocks are appended as they come, so an index divided by the record rate is the time since
    // the tap was added.
    void TakeMix(std::span<const float> mono) override { samples.insert(samples.end(), mono.begin(), mono.end()); }
    std::vector<float> samples;
  } tap;
  testsupport::TempDir dir;
  const std::string path = dir.File("out.wav");
  auto& audio = h.engine().System<engine::AudioSystem>();
  audio.AddTap(&tap);
  // The clip will sound from 0.2 to 0.5 s, so the recording that begins at 0.3 s starts in the
  // middle of it.
  source->SetClip(AudioClip::FromWav(ConstantWav(22050, 1, 0.3, 0.4f)));
  h.driver().Frames(2);  // 0.0-0.2 s silence
  source->Play();
  h.driver().Frame();  // 0.2-0.3 s the clip
  std::string error;
  ASSERT_TRUE(audio.RecordTo(path, &error)) << error;
  h.driver().Frames(3);  // 0.3-0.5 s the clip, then silence
  // The tap has had six frames, 0.6 s. The recording goes on for one more, so the file ends up
  // with four frames, 0.4 s.
  audio.RemoveTap(&tap);
  h.driver().Frame();  // the file alone
  audio.StopRecording();

  constexpr int kRate = engine::AudioSystem::kRecordRate;
  ASSERT_EQ(tap.samples.size(), static_cast<std::size_t>(0.6 * kRate + 0.5));
  auto at = [&](double seconds) { return tap.samples[static_cast<std::size_t>(seconds * kRate)]; };
  const struct {
    double seconds;
    float value;
  } expected[] = {{0.05, 0}, {0.19, 0}, {0.21, 0.4f}, {0.49, 0.4f}, {0.51, 0}, {0.59, 0}};
  for (const auto& e : expected) EXPECT_NEAR(at(e.seconds), e.value, 1e-3) << e.seconds << " s";
  // The file began at 0.3 s of the tap's clock and holds the same sound.
  const std::vector<float> file = ReadRecording(path);
  ASSERT_EQ(file.size(), static_cast<std::size_t>(0.4 * kRate + 0.5));
  const std::size_t offset = static_cast<std::size_t>(0.3 * kRate + 0.5);
  // Compares every 97th sample of the 0.3 s that both hold. The bound is the tap's end, so the
  // file's last 0.1 s is not compared.
  for (std::size_t i = 0; i + offset < tap.samples.size(); i += 97)
    ASSERT_NEAR(file[i], tap.samples[i + offset], 1e-4) << "sample " << i;
}

TEST_F(AudioSourceTest, RecordingToAnUnwritablePlaceFailsWithTheReason) {
  std::string error;
  EXPECT_FALSE(h.engine().System<engine::AudioSystem>().RecordTo("/nonexistent-folder/out.wav", &error));
  // The message has to name the path that was asked for.
  EXPECT_NE(error.find("/nonexistent-folder/out.wav"), std::string::npos) << error;
}

}  // namespace
