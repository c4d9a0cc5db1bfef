/*
 * Turns generated tones into a mouth opening from 0 to 1 and checks both stages: the source's RMS
 * level around the play position, and the envelope that maps and smooths that level over time. The
 * fixture owns one engine with one source; Start puts a clip on it and Run steps frames, calling
 * Follow after each frame so the envelope sees the position that frame reached. The frame-rate
 * test builds its own engine for each rate, because the fixture's frame length is fixed when its
 * harness is constructed.
 */
#include <engine/media/AudioClip.h>
#include <engine/media/AudioEnvelope.h>
#include <engine/media/AudioSource.h>

#include <engine/core/GameObject.h>
#include <tests/support/EngineHarness.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

using engine::AudioClip;
using engine::AudioEnvelope;
using engine::AudioSource;

namespace {

constexpr int kRate = 16000;

// Stretches of a 220 Hz tone of the given amplitude (0: silence), mono.
std::shared_ptr<AudioClip> Tones(const std::vector<std::pair<double, float>>& stretches) {
  std::vector<float> samples;
  // The sample count is rounded, so a stretch of 0.3 s is 4800 samples and the next begins exactly
  // there. Each stretch starts its sine again at phase 0.
  for (auto [seconds, amplitude] : stretches)
    for (long k = 0, n = std::lround(seconds * kRate); k < n; ++k)
      samples.push_back(amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 220 * k / kRate)));
  return AudioClip::FromSamples(kRate, 1, std::move(samples));
}

class Envelope : public ::testing::Test {
 protected:
  void SetUp() override { source = h.engine().CreateObject("Speaker")->AddComponent<AudioSource>(); }

  // Frames of `dt` for `seconds`, the envelope following after each as a
  // component's late step would; calls `at` with the realtime and opening.
  void Run(AudioEnvelope& envelope, double seconds, const std::function<void(double, float)>& at = {}) {
    // Rounded, not truncated: a quotient such as 0.5 / (1.0 / 60) that landed just under 30 would
    // otherwise lose a frame.
    for (int n = static_cast<int>(std::lround(seconds / dt)); n > 0; --n) {
      h.driver().Frame();
      const float open = envelope.Follow(followed, dt);
      if (at) at(h.engine().time().realtimeSinceStartup - started, open);
    }
  }
  void Start(std::shared_ptr<AudioClip> clip) {
    source->SetClip(std::move(clip));
    source->Play();
    // Zero point of the times given to `at`. A test may move it to a later event, as the silence
    // test does.
    started = h.engine().time().realtimeSinceStartup;
  }

  // Must stay above `h`: members are initialized in the order of declaration, and the harness
  // takes its frame length from here.
  double dt = 1.0 / 60;
  testsupport::EngineHarness h{{}, dt};
  AudioSource* source = nullptr;
  // What Run hands to Follow, kept apart from `source` so that a test can follow nothing while the
  // source plays on.
  const AudioSource* followed = nullptr;
  double started = 0;
};

TEST_F(Envelope, TheLevelIsTheRmsOfTheClipAroundThePlayPosition) {
  std::vector<float> stereo;
  for (int k = 0; k < kRate; ++k) stereo.insert(stereo.end(), {0.2f, 0.6f});  // 0.4 once mixed to mono
  struct Case {
    const char* label;
    std::shared_ptr<AudioClip> clip;
    double time;
    // When only half the window sounds, the mean square halves and the RMS drops by root 2: the
    // constant 0.4 gives about 0.283, and the 0.5 tone, 0.354 in full, gives 0.25.
    float level;
  } cases[] = {
      {"a tone's RMS is its amplitude over root 2", Tones({{1, 0.5f}}), 0.5, 0.5f / std::numbers::sqrt2_v<float>},
      {"the channels are mixed", AudioClip::FromSamples(kRate, 2, stereo), 0.5, 0.4f},
      {"silence", Tones({{1, 0}}), 0.5, 0},
      {"half the window past the end is silence", Tones({{0.5, 0.5f}, {0.5, 0}}), 0.5, 0.5f / 2},
      {"the clip's first instant: half of the window before it", AudioClip::FromSamples(kRate, 2, stereo), 0,
       0.4f / std::numbers::sqrt2_v<float>},
  };
  for (const Case& c : cases) {
    Start(c.clip);
    source->SetTime(c.time);
    EXPECT_NEAR(source->Level(0.025), c.level, 2e-3) << c.label;
  }

  Start(Tones({{1, 0.5f}}));
  source->SetTime(0.5);
  // No frame runs between this reading and the next, so the position is the same and exact
  // equality can be asked.
  const float playing = source->Level(0.025);
  source->volume = 0;  // the listener's volume, not the speaker's voice
  source->mute = true;
  EXPECT_EQ(source->Level(0.025), playing);
  // The position is still inside the tone, so the 0 comes from the paused state and not from the
  // samples.
  source->Pause();
  EXPECT_EQ(source->Level(0.025), 0);
  source->Stop();
  EXPECT_EQ(source->Level(0.025), 0);
}

TEST_F(Envelope, MapsTheLevelBetweenTheNoiseFloorAndTheFullLevel) {
  AudioEnvelope envelope;
  // Cases are built from the settings in force, so they follow a change of floor or full. The
  // opening is linear between the two, and a NaN level counts as shut.
  const auto& s = envelope.settings();
  const struct {
    float level, opening;
  } cases[] = {{0, 0},
               {s.floor / 2, 0},
               {s.floor, 0},
               {(s.floor + s.full) / 2, 0.5f},
               {s.full, 1},
               {1, 1},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(envelope.Opening(c.level), c.opening) << c.level;
}

// A loud word, a pause, another word: the mouth opens fast, falls slower,
// is shut by the end of the pause, and does so at any frame rate.
TEST_F(Envelope, RisesQuicklyFallsSlowerAndShutsInAPauseAtAnyFrameRate) {
  const float loud = engine::AudioEnvelopeSettings{}.full * std::numbers::sqrt2_v<float>;  // RMS: full
  std::vector<std::vector<float>> runs;
  // Instants that frames of all three rates reach.
  const std::vector<double> probes = {0.1, 0.3 + 0.033, 0.3 + 0.1, 23.0 / 30, 0.8 + 0.1};
  for (double rate : {30.0, 60.0, 120.0}) {
    SCOPED_TRACE(rate);
    const double frame = 1 / rate;
    testsupport::EngineHarness local{{}, frame};
    auto* speaker = local.engine().CreateObject("Speaker")->AddComponent<AudioSource>();
    speaker->SetClip(Tones({{0.3, loud}, {0.5, 0}, {0.3, loud}}));
    speaker->Play();
    AudioEnvelope envelope;
    // An opening is not negative, so -1 marks a probe not yet taken.
    std::vector<float> seen(probes.size(), -1);
    double riseToHalf = -1, fallToHalf = -1, shutAt = -1;
    for (int n = 1; n <= std::lround(1.1 * rate); ++n) {
      local.driver().Frame();
      const double t = n * frame;
      const float open = envelope.Follow(speaker, frame);
      // Keeps the opening of the first frame at or after each probe. The slack of 1e-9 covers
      // rounding in `n * frame`.
      for (std::size_t p = 0; p < probes.size(); ++p)
        if (seen[p] < 0 && t >= probes[p] - 1e-9) seen[p] = open;
      if (riseToHalf < 0 && open >= 0.5f) riseToHalf = t;
      if (t > 0.3 && fallToHalf < 0 && open <= 0.5f) fallToHalf = t - 0.3;
      if (t > 0.3 && t < 0.8 && shutAt < 0 && open == 0) shutAt = t;
    }
    // At 30 frames a second one frame is already 0.033 s, so the very first frame must open the
    // mouth at least half way.
    EXPECT_LE(riseToHalf, 0.04);
    EXPECT_GT(fallToHalf, riseToHalf);
    EXPECT_GT(shutAt, 0) << "shut in the pause";
    EXPECT_EQ(seen[3], 0) << "still shut at the end of the pause";
    EXPECT_GT(seen[0], 0.95f);
    runs.push_back(seen);
  }
  // The 120 Hz run is the reference; the coarser 30 Hz run is allowed the larger difference.
  for (std::size_t p = 0; p < probes.size(); ++p) {
    EXPECT_NEAR(runs[0][p], runs[2][p], 0.08) << probes[p];
    EXPECT_NEAR(runs[1][p], runs[2][p], 0.05) << probes[p];
  }
}

TEST_F(Envelope, ShutsWithinATenthOfASecondOnceNothingPlays) {
  const float loud = engine::AudioEnvelopeSettings{}.full * std::numbers::sqrt2_v<float>;
  const struct {
    const char* label;
    std::function<void()> silence;
  } cases[] = {
      {"paused", [&] { source->Pause(); }},
      {"stopped", [&] { source->Stop(); }},
      {"the clip runs out", [&] { source->SetTime(source->clip()->length() - 0.001); }},
      {"disabled", [&] { source->SetEnabled(false); }},
      {"no source", [&] { followed = nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Undoes what an earlier case changed: a source left disabled would refuse to play.
    source->SetEnabled(true);
    followed = source;
    Start(Tones({{2, loud}}));
    AudioEnvelope envelope;
    // Uses 0.5 s of a 2 s clip, so the silence that follows comes from the case and not from the
    // clip's own end.
    Run(envelope, 0.5);
    ASSERT_GT(envelope.value(), 0.95f);
    c.silence();
    started = h.engine().time().realtimeSinceStartup;
    float last = envelope.value();
    Run(envelope, 0.5, [&](double after, float open) {
      EXPECT_LE(open, last) << after;
      last = open;
      if (after >= 0.1 - 1e-9) {
        EXPECT_LT(open, 0.05f) << after;
      }
      if (after >= 0.2 - 1e-9) {
        EXPECT_EQ(open, 0) << after;
      }
    });
  }
}

}  // namespace
