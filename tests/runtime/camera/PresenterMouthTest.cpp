#include <gtest/gtest.h>

#include <tests/support/StudioRuntime.h>
#include <tests/support/TestClock.h>

#include <backend/Simulator.h>
#include <backend/SpeechService.h>
#include <runtime/camera/PresenterMouth.h>
#include <runtime/common/SceneNames.h>
#include <runtime/narration/SpeechToolsText.h>

#include <engine/core/Engine.h>
#include <engine/media/AudioSource.h>
#include <engine/model/ModelMesh.h>
#include <engine/snapshot/SceneSnapshot.h>
#include <platform/audio/Audio.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kCuid[] = "1000000000000001";
constexpr char kToken[] = "24.0123456789abcdef0123456789abcdef.259200000.1700000000.282335-10000001";
constexpr float kClosed = 0.05f;

double Pearson(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double mx = 0, my = 0;
  for (std::size_t k = 0; k < x.size(); ++k) mx += x[k] / n, my += y[k] / n;
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    sxy += (x[k] - mx) * (y[k] - my);
    sxx += (x[k] - mx) * (x[k] - mx);
    syy += (y[k] - my) * (y[k] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}

// One frame as the viewer played it.
struct Frame {
  double realtime = 0;
  std::string clip;         // the sentence playing, "" for none
  double from = 0, to = 0;  // the stretch of the clip this frame played
  float mouth = 0;
  float model = 0;  // the presenter model's mouthOpen weight, as the renderer takes it
};

// The 3D studio at 60 frames a second, its narration speaking through the
// simulator's espeak-ng service on loopback.
class Mouth : public ::testing::Test {
 protected:
  Mouth() : speech(kToken), s(testsupport::kFrameSeconds) {}

  void SetUp() override {
    speech.Install(sim);
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(s.EnterNarratedStudio(sim.BaseUrl(), kCuid, kToken)) << s.log().Joined();
    engine::GameObject* presenter = s.engine().Find(runtime::kPresenterObject);
    ASSERT_NE(presenter, nullptr);
    mouth = presenter->GetComponent<runtime::PresenterMouth>();
    ASSERT_NE(mouth, nullptr);
    auto* narration = s.engine().Find(runtime::kSpeechTextObject)->GetComponent<runtime::SpeechToolsText>();
    ASSERT_NE(narration, nullptr);
    audio = narration->_Audio;
    ASSERT_NE(audio, nullptr);
    engine::GameObject* head = s.engine().Find("VR_model_1(Clone)/Presenter/HeadMesh");
    ASSERT_NE(head, nullptr);
    headMesh = head->GetComponent<engine::ModelMesh>();
    ASSERT_NE(headMesh, nullptr);
    const auto& names = headMesh->mesh().targetNames;
    mouthTarget = static_cast<std::size_t>(std::find(names.begin(), names.end(), "mouthOpen") - names.begin());
    ASSERT_LT(mouthTarget, names.size());
    s.driver().Frame();
  }

  void Say(const std::string& text) {
    ASSERT_EQ(s.engine().SendMessage(runtime::kSpeechTextObject, "AcceptSpeakText", text),
              engine::MessageStatus::Delivered);
  }

  // Frames until `done`, each one recorded.
  bool Until(const std::function<bool()>& done, int maxFrames = 2000) {
    return s.driver().UntilIo(
        [&] {
          Record();
          return done();
        },
        maxFrames);
  }
  void Frames(int n) {
    Until([] { return false; }, n);
  }

  void Record() {
    Frame f;
    f.realtime = s.engine().time().realtimeSinceStartup;
    if (audio->isPlaying()) {
      f.clip = audio->clip()->name();
      f.to = audio->time();
      f.from = !frames.empty() && frames.back().clip == f.clip ? frames.back().to : 0;
    }
    f.mouth = mouth->mouthOpen();
    f.model = headMesh->morphWeights()[mouthTarget];
    frames.push_back(f);
  }
  bool Finished() { return s.host().Count("UnityAppNewParagraph") > 0; }

  // The sentence as the service speaks it, decoded here on its own.
  static platform::AudioClip Spoken(const std::string& sentence) {
    std::string error;
    auto wav = backend::SpeechService::Synthesise(sentence, "", &error);
    EXPECT_TRUE(wav) << error;
    auto clip = platform::DecodeWav(wav ? *wav : std::string(), &error);
    EXPECT_TRUE(clip) << error;
    return clip ? *clip : platform::AudioClip{};
  }
  // The mean square of the samples in [from, to) seconds.
  static double Energy(const platform::AudioClip& clip, double from, double to) {
    const auto a = static_cast<std::size_t>(std::lround(from * clip.sampleRate));
    const auto b = std::min(static_cast<std::size_t>(std::lround(to * clip.sampleRate)), clip.samples.size());
    double sum = 0;
    for (std::size_t k = a; k < b; ++k) sum += double(clip.samples[k]) * clip.samples[k];
    return b > a ? sum / static_cast<double>(b - a) : 0;
  }

  // Says one long sentence and runs until it plays loud enough to show.
  void SpeakingLoud() {
    Say("欢迎来到虚拟演播室今天由我为您播报");
    ASSERT_TRUE(Until([&] { return audio->isPlaying() && audio->time() > 0.3 && mouth->mouthOpen() > 0.3f; }))
        << s.log().Joined();
  }
  // From frame `from` on: closed within 0.1 s, never opening again, and
  // fully shut and still within 0.2 s.
  void ExpectShutAndStill(std::size_t from) {
    ASSERT_LT(from, frames.size());
    for (std::size_t k = from; k < frames.size(); ++k) {
      const double after = frames[k].realtime - frames[from].realtime;
      if (after >= 0.1) {
        EXPECT_LT(frames[k].mouth, kClosed) << after;
      }
      if (after >= 0.2) {
        EXPECT_EQ(frames[k].mouth, 0) << after;
      }
      if (k > from) {
        EXPECT_LE(frames[k].mouth, frames[k - 1].mouth) << after;
      }
    }
  }
  // In every frame recorded the presenter's model shows the opening of that
  // frame: open while speaking, shut and still where the mouth is.
  void ExpectTheModelShowsTheMouth() {
    float widest = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      ASSERT_EQ(frames[k].model, frames[k].mouth) << "frame " << k;
      widest = std::max(widest, frames[k].model);
    }
    EXPECT_GT(widest, 0.3f);
  }
  // Opens again within a second.
  bool OpensAgain() {
    return Until([&] { return mouth->mouthOpen() > 0.3f; }, 60);
  }

  backend::SpeechService speech;  // outlives the simulator's running
  backend::Simulator sim;
  testsupport::StudioRuntime s;  // goes first: its requests end before the simulator stops
  runtime::PresenterMouth* mouth = nullptr;
  engine::AudioSource* audio = nullptr;
  engine::ModelMesh* headMesh = nullptr;
  std::size_t mouthTarget = 0;
  std::vector<Frame> frames;
};

TEST_F(Mouth, OpensWithTheLoudnessOfEachSentenceAndClosesAfterIt) {
  const std::vector<std::string> sentences = {"欢迎来到虚拟演播室", "今天由我为您播报"};
  Say(sentences[0] + "，" + sentences[1] + "。");
  std::optional<nlohmann::json> snapshot;
  float openInSnapshot = 0;
  ASSERT_TRUE(Until([&] {
    if (!snapshot && mouth->mouthOpen() > 0.5f) {
      snapshot = nlohmann::json::parse(*s.engine().System<engine::SceneSnapshot>().Write());
      openInSnapshot = mouth->mouthOpen();
    }
    return Finished();
  })) << s.log().Joined();
  Frames(30);

  for (const std::string& sentence : sentences) {
    SCOPED_TRACE(sentence);
    platform::AudioClip spoken = Spoken(sentence);
    std::vector<double> energy, opening;
    std::size_t last = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      if (frames[k].clip != sentence) continue;
      energy.push_back(Energy(spoken, frames[k].from, frames[k].to));
      opening.push_back(frames[k].mouth);
      last = k;
    }
    ASSERT_GT(energy.size(), 60u);  // over a second of speech
    const double r = Pearson(energy, opening);
    RecordProperty("correlation " + sentence, std::to_string(r));
    EXPECT_GE(r, 0.8) << "over " << energy.size() << " frames";

    // The clip runs out within the frame after `last`; 0.1 s after that the
    // mouth is shut and stays so until the next sentence sounds.
    const double end = frames[last].realtime + (spoken.Seconds() - frames[last].to);
    std::size_t k = last + 1;
    while (k < frames.size() && frames[k].mouth >= kClosed) ++k;
    ASSERT_LT(k, frames.size());
    RecordProperty("closed after " + sentence, std::to_string(frames[k].realtime - end));
    EXPECT_LE(frames[k].realtime - end, 0.1);
    for (; k < frames.size() && frames[k].clip.empty(); ++k) EXPECT_LT(frames[k].mouth, kClosed) << k;
  }
  // Before the first answer and after the last sentence nothing plays: shut.
  for (std::size_t k = 0; k < frames.size() && frames[k].clip.empty(); ++k) EXPECT_EQ(frames[k].mouth, 0) << k;
  for (std::size_t k = frames.size() - 20; k < frames.size(); ++k) EXPECT_EQ(frames[k].mouth, 0) << k;

  // The presenter's entry in the snapshot carries the opening of its frame.
  ASSERT_TRUE(snapshot);
  const nlohmann::json* entry = nullptr;
  for (const auto& e : (*snapshot)["mouths"])
    if (e["path"] == runtime::kPresenterObject) entry = &e;
  ASSERT_NE(entry, nullptr) << snapshot->dump();
  EXPECT_FLOAT_EQ((*entry)["mouthOpen"].get<float>(), openInSnapshot);
  EXPECT_EQ((*entry)["audio"], "Canvas/SpeechText");
  const nlohmann::json* head = nullptr;
  for (const auto& e : (*snapshot)["models"])
    if (e["path"] == "VR_model_1(Clone)/Presenter/HeadMesh") head = &e;
  ASSERT_NE(head, nullptr);
  EXPECT_FLOAT_EQ((*head)["morphWeights"]["mouthOpen"].get<float>(), openInSnapshot);
  ExpectTheModelShowsTheMouth();
}

TEST_F(Mouth, StaysShutWhileTheNarrationIsSuspended) {
  SpeakingLoud();
  // The host's "suspend": a second later the clock stops and the audio holds.
  s.rt().SendMessage(runtime::kPresenterObject, "ModelEventType", "suspend");
  ASSERT_TRUE(Until([&] { return s.engine().timeScale() == 0; }, 120));
  ASSERT_TRUE(audio->isPaused());
  const std::size_t suspended = frames.size() - 1;
  const double held = audio->time();
  Frames(120);
  ExpectShutAndStill(suspended);
  EXPECT_EQ(audio->time(), held);

  s.rt().SendMessage(runtime::kPresenterObject, "ModelEventType", "continue");
  ASSERT_TRUE(Until([&] { return audio->isPlaying(); }, 120));
  EXPECT_TRUE(OpensAgain());
  ExpectTheModelShowsTheMouth();
}

TEST_F(Mouth, StaysShutWhileTheGameClockStandsEvenIfTheAudioPlays) {
  SpeakingLoud();
  s.engine().SetTimeScale(0);
  const std::size_t stood = frames.size();
  Frames(30);
  ASSERT_TRUE(audio->isPlaying());  // audio follows real time
  ExpectShutAndStill(stood);

  s.engine().SetTimeScale(1);
  EXPECT_TRUE(OpensAgain());
  ExpectTheModelShowsTheMouth();
}

}  // namespace
