/*
 * Runs the narration from a text to its spoken end, with real HTTP requests to a simulated speech
 * service on loopback. Narrated owns the service, the simulator and the studio; Say hands in a
 * text, and Until steps frames and lets answers arrive while Watch notes what is shown and played.
 * The tests then compare requests, presenter calls, subtitles, host calls and log lines. Sentences
 * are handled one at a time, so a test can wait for one to play and then change the conditions for
 * the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/StudioRuntime.h>

#include <backend/Simulator.h>
#include <backend/SpeechService.h>
#include <runtime/bridge/HostMethods.h>
#include <runtime/common/Messages.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/SceneNames.h>
#include <runtime/narration/SpeechToolsText.h>

#include <engine/core/Engine.h>
#include <engine/media/AudioSource.h>
#include <platform/audio/WavWriter.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using runtime::HostCall;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr char kCuid[] = "1000000000000001";
// Given to both the service and the studio, so requests are accepted until a test changes one
// side. Its length also makes it easy to find in the log without a chance match.
constexpr char kToken[] = "24.0123456789abcdef0123456789abcdef.259200000.1700000000.282335-10000001";
// The step of one frame, in the same unit as the audio's position: 20 frames move the clock by
// 1.0.
constexpr double kFrame = 0.05;

// Takes the narration's messages to the presenter beside its animation control.
class PresenterProbe : public engine::Component {
  VSTUDIO_COMPONENT(PresenterProbe)
 public:
  // Binds by message name, so the probe gets the same messages as any other component on the
  // presenter object.
  static void Bind(engine::Handlers<PresenterProbe>& h) {
    h.Add(runtime::kStartAgain2, &PresenterProbe::StartAgain2);
    h.Add(runtime::kStartAnimator, &PresenterProbe::StartAnimator);
    h.Add(runtime::kStartAgain, &PresenterProbe::StartAgain);
    h.Add(runtime::kStopAnimator, &PresenterProbe::StopAnimator);
  }
  void StartAgain2() { calls.push_back("StartAgain2"); }
  void StartAnimator() { calls.push_back("StartAnimator"); }
  void StartAgain() { calls.push_back("StartAgain"); }
  void StopAnimator() { calls.push_back("StopAnimator"); }
  // One list for all four messages, so their order relative to each other can be checked.
  std::vector<std::string> calls;
};

// The studio with its narration against the speech service on loopback.
class Narrated {
 public:
  // Members are built in the order of their declaration: service, simulator, studio. Failures here
  // throw, because the ASSERT macros cannot be used in a constructor.
  Narrated() : speech(kToken), s(kFrame) {
    speech.Install(sim);
    if (!sim.Start()) throw std::runtime_error("the simulator cannot listen");
    // Comes after Start, since the studio is given the address at which the simulator is
    // listening.
    if (!s.EnterNarratedStudio(sim.BaseUrl(), kCuid, kToken)) throw std::runtime_error("the studio scene did not load");
    probe = s.engine().Find(runtime::kPresenterObject)->AddComponent<PresenterProbe>();
    narration = s.engine().Find(runtime::kSpeechTextObject)->GetComponent<runtime::SpeechToolsText>();
    // Checked once here, so audio() and subtitle() can dereference these pointers without a test
    // of their own.
    if (!narration || !narration->_Audio || !narration->text2) throw std::runtime_error("SpeechText is not wired");
    // One frame lets the scene start up. The host calls and log lines from that are then cleared,
    // so the tests count only what their own text causes.
    s.driver().Frame();
    s.host().Clear();
    s.log().Clear();
  }

  // A failed ASSERT leaves only this function, not the calling test; the test then usually fails
  // in its next wait.
  void Say(const std::string& text) {
    ASSERT_EQ(s.engine().SendMessage(runtime::kSpeechTextObject, runtime::kAcceptSpeakText, text),
              engine::MessageStatus::Delivered);
  }
  void Presenter(const char* method) { s.engine().SendMessage(runtime::kPresenterObject, method); }
  engine::AudioSource& audio() { return *narration->_Audio; }
  std::string subtitle() { return narration->text2->text(); }

  // Frames until `done`, letting the loopback answers in; each frame is watched.
  bool Until(const std::function<bool()>& done, int maxFrames = 1200) {
    return s.driver().UntilIo(
        [&] {
          // Watches before asking whether to stop, so the frame that ends the wait is recorded
          // too.
          Watch();
          return done();
        },
        maxFrames);
  }
  void Frames(int n) {
    // The condition is never met, so all n frames run, and the result is of no interest.
    Until([] { return false; }, n);
  }
  // Whatever text the subtitle shows while the audio plays, each once in turn.
  void Watch() {
    if (!audio().isPlaying()) return;
    // Only a change is added: frames with 你好, 你好, 世界 leave two entries. A text that came back
    // after another would be listed again.
    if (shownWhilePlaying.empty() || shownWhilePlaying.back() != subtitle()) shownWhilePlaying.push_back(subtitle());
    // Kept apart from the subtitle, so a test can tell which clip was heard and not only which
    // text was shown.
    if (audio().clip() && (played.empty() || played.back() != audio().clip()->name()))
      played.push_back(audio().clip()->name());
  }
  // True from the first finished text since the host's calls were last cleared, so a later text is
  // not waited for by this.
  bool Finished() { return s.host().Count(runtime::kUnityAppNewParagraph) > 0; }

  std::vector<backend::Request> SpeechRequests() {
    std::vector<backend::Request> out;
    // The simulator records requests to every path; only those for speech matter here.
    for (auto& r : sim.Requests())
      if (r.path == backend::kSpeechPath) out.push_back(r);
    return out;
  }
  std::vector<std::string> Texts() {  // the tex values as the service read them
    std::vector<std::string> out;
    // The decoded value ends with a space, because the plus sign after the sentence stands for one
    // in a query.
    for (auto& r : SpeechRequests()) out.push_back(r.FormValue("tex"));
    return out;
  }
  std::vector<std::string> NarrationLog() {
    std::vector<std::string> out;
    // Keeps the lines that mark progress. The rfind with position 0 tests for a prefix, so it
    // matches "第1句…" but not a line with that character further in.
    for (auto& line : s.log().Texts(platform::LogLevel::Info))
      if (line == "收到文本开始朗读" || line == "文本整段播放结束了" || line.rfind("第", 0) == 0) out.push_back(line);
    return out;
  }
  void ExpectTokenNeverLogged() {
    EXPECT_FALSE(s.log().ContainsSubstring(kToken));
    // Catches a logged request address even if it carried a different token.
    EXPECT_FALSE(s.log().ContainsSubstring("tok="));
  }

  backend::SpeechService speech;  // outlives the simulator's running
  backend::Simulator sim;
  testsupport::StudioRuntime s;  // goes first: its requests end before the simulator stops
  PresenterProbe* probe = nullptr;
  // Points into the loaded scene. After the studio is entered again it has to be looked up anew.
  runtime::SpeechToolsText* narration = nullptr;
  std::vector<std::string> shownWhilePlaying, played;
};

// The expected query in full. The sentence comes in already percent-encoded, and the voice, per,
// is empty.
std::string Query(const std::string& encodedSentence) {
  return "tex=" + encodedSentence + "+&lan=zh&cuid=" + kCuid + "&ctp=1&aue=6&per=&tok=" + kToken;
}

TEST(Narration, ReadsSentenceBySentenceWithThePresenterAndSubtitleInStep) {
  Narrated n;
  // Splits into 你好, 世界 and an empty piece after the full stop. That makes two requests but three
  // "sentence ended" lines, because the empty piece still counts.
  n.Say("你好，世界。");
  ASSERT_TRUE(n.Until([&] { return n.Finished(); })) << n.s.log().Joined();
  n.Frames(20);  // nothing follows

  std::vector<std::string> queries;
  for (auto& r : n.SpeechRequests()) queries.push_back(r.query);
  // No "hostSoundVO" preference: an empty voice. The empty third sentence is not requested.
  EXPECT_THAT(queries, ElementsAre(Query("%E4%BD%A0%E5%A5%BD"), Query("%E4%B8%96%E7%95%8C")));
  // StartAgain2 comes once when the text arrives. Each sentence heard then adds StartAnimator,
  // StartAgain and StopAnimator, which gives 1 + 3 + 3 = 7 calls; the empty third sentence adds
  // none.
  EXPECT_THAT(n.probe->calls, ElementsAre("StartAgain2", "StartAnimator", "StartAgain", "StopAnimator", "StartAnimator",
                                          "StartAgain", "StopAnimator"));
  EXPECT_THAT(n.shownWhilePlaying, ElementsAre("你好", "世界"));
  EXPECT_THAT(n.NarrationLog(), ElementsAre("收到文本开始朗读", "第1句播放结束了", "收到文本开始朗读",
                                            "第2句播放结束了", "第3句播放结束了", "文本整段播放结束了"));
  EXPECT_THAT(n.s.host().Calls(), ElementsAre(HostCall{runtime::kUnityAppNewParagraph, {"播放完成"}}));
  EXPECT_FALSE(n.narration->isSpeak);
  n.ExpectTokenNeverLogged();
}

TEST(Narration, TheVoiceComesFromThePreferenceReadAtStart) {
  testsupport::StudioRuntime* rt = nullptr;
  Narrated n;
  rt = &n.s;
  // Set after the first studio has started, so it has no effect until the studio is entered again.
  rt->prefs().SetString(runtime::kHostSoundVO, "4");
  ASSERT_TRUE(rt->EnterStudio());  // a fresh studio reads it when its narration starts
  // Replaces the pointer from the earlier scene, which audio() and subtitle() would otherwise go
  // on using.
  n.narration = rt->engine().Find(runtime::kSpeechTextObject)->GetComponent<runtime::SpeechToolsText>();
  rt->driver().Frame();
  n.Say("Hello world");
  ASSERT_TRUE(n.Until([&] { return n.Finished(); })) << rt->log().Joined();
  ASSERT_EQ(n.SpeechRequests().size(), 2u);
  for (auto& r : n.SpeechRequests()) EXPECT_EQ(r.FormValue("per"), "4");
  // A space separates sentences too, so this text takes two requests, and both have to carry the
  // voice.
  EXPECT_THAT(n.Texts(), ElementsAre("Hello ", "world "));
}

// A failure of the second sentence stops the text there.
TEST(Narration, AFailedSecondSentenceSendsOneNoticeAndEndsTheText) {
  // Each entry makes the next speech request fail in another way: no answer, an error status, or
  // an error in the body of a normal answer.
  const struct {
    const char* label;
    std::function<void(Narrated&)> breakNext;
  } cases[] = {
      {"droppedConnection",
       // The HTTP client sends a request once more when its reused connection dies.
       [](Narrated& n) { n.sim.SetFault(backend::kSpeechPath, backend::Fault{.dropConnection = true, .times = 2}); }},
      {"status401",
       [](Narrated& n) { n.sim.SetFault(backend::kSpeechPath, backend::Fault{.status = 401, .times = 1}); }},
      {"jsonErrorWithStatus200", [](Narrated& n) { n.s.rt().context().config.speechToken = "24.revoked"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Narrated n;
    n.Say("第一句，第二句，第三句");
    // While the first sentence plays, its request is done and the second has not been made, so the
    // fault set next hits the second sentence.
    ASSERT_TRUE(n.Until([&] { return n.audio().isPlaying(); }));
    c.breakNext(n);
    ASSERT_TRUE(n.Until([&] { return n.s.host().Count(runtime::kUnityAppNotice) > 0; })) << n.s.log().Joined();
    // Time for a third request or a second notice to show up, if there were one.
    n.Frames(40);
    EXPECT_THAT(n.s.host().Calls(), ElementsAre(HostCall{runtime::kUnityAppNotice, {"文字转语音失败"}}));
    std::vector<std::string> texts = n.Texts();
    // Removes only neighbours that are equal: 第一句, 第二句, 第二句 becomes two entries.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());  // the client's resend
    EXPECT_THAT(texts, ElementsAre("第一句 ", "第二句 "));
    EXPECT_THAT(n.shownWhilePlaying, ElementsAre("第一句"));
    EXPECT_THAT(n.NarrationLog(), ElementsAre("收到文本开始朗读", "第1句播放结束了"));
    auto errors = n.s.log().Texts(platform::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    // Only the start is fixed, since the reason after it differs between the cases.
    EXPECT_EQ(errors[0].rfind("文字转语音失败: ", 0), 0u) << errors[0];
    n.ExpectTokenNeverLogged();
  }
}

TEST(Narration, AValidWavWithoutSamplesIsASentenceRead) {
  Narrated n;
  int served = 0;
  n.sim.Route("GET", backend::kSpeechPath, [&](const backend::Request& r) {
    // Requests other than the second go to the real service code, so just the middle sentence is
    // without sound.
    if (++served != 2) return n.speech.Answer(r);
    return backend::Response{200, platform::EncodeWav16(16000, 1, std::span<const float>()), "audio/wav"};
  });
  n.Say("第一句，第二句，第三句");
  ASSERT_TRUE(n.Until([&] { return n.Finished(); })) << n.s.log().Joined();
  EXPECT_EQ(n.s.host().Count(runtime::kUnityAppNotice), 0u);
  // The middle sentence never plays, so Watch does not see it, yet it is logged as ended below and
  // the text goes on.
  EXPECT_THAT(n.shownWhilePlaying, ElementsAre("第一句", "第三句"));
  EXPECT_THAT(n.NarrationLog(),
              ElementsAre("收到文本开始朗读", "第1句播放结束了", "收到文本开始朗读", "第2句播放结束了",
                          "收到文本开始朗读", "第3句播放结束了", "文本整段播放结束了"));
}

TEST(Narration, ANewTextDuringASlowAnswerSupersedesTheOldOne) {
  Narrated n;
  n.sim.SetFault(backend::kSpeechPath, backend::Fault{.delayMs = 400, .times = 1});
  n.Say("旧的一句，旧的二句");
  // Waits until the service has the old request, so the new text arrives while that answer is
  // still held back.
  ASSERT_TRUE(n.Until([&] { return n.SpeechRequests().size() == 1; }));
  n.Say("新的一句，新的二句");
  std::vector<std::string> subtitles;
  ASSERT_TRUE(n.Until([&] {
    // Taken in each frame, playing or not. Watch would miss an old subtitle that appeared without
    // sound.
    subtitles.push_back(n.subtitle());
    return n.Finished();
  })) << n.s.log().Joined();
  n.Frames(30);  // the old answer's time has long passed

  // The old first sentence was already under way; the old second one must never be asked for.
  EXPECT_THAT(n.Texts(), ElementsAre("旧的一句 ", "新的一句 ", "新的二句 "));
  EXPECT_THAT(n.played, ElementsAre("新的一句", "新的二句"));
  EXPECT_EQ(std::count_if(subtitles.begin(), subtitles.end(),
                          [](const std::string& shown) { return shown.find("旧") != std::string::npos; }),
            0);
  EXPECT_EQ(n.s.host().Count(runtime::kUnityAppNewParagraph), 1u);
  // The count starts again at 1 for the new text, and the late answer adds no line.
  EXPECT_THAT(n.NarrationLog(), ElementsAre("收到文本开始朗读", "第1句播放结束了", "收到文本开始朗读",
                                            "第2句播放结束了", "文本整段播放结束了"));
}

TEST(Narration, ANewTextWhilePlayingStopsTheOldAudioAtOnce) {
  Narrated n;
  n.Say("你好");
  ASSERT_TRUE(n.Until([&] { return n.audio().isPlaying(); }));
  n.Say("世界");
  // Checked before another frame runs: sound and subtitle have to be gone when the message
  // returns.
  EXPECT_FALSE(n.audio().isPlaying());
  EXPECT_EQ(n.subtitle(), "");
  ASSERT_TRUE(n.Until([&] { return n.Finished(); }));
  n.Frames(20);
  EXPECT_THAT(n.shownWhilePlaying, ElementsAre("你好", "世界"));
  EXPECT_EQ(n.s.host().Count(runtime::kUnityAppNewParagraph), 1u);
  // The first text is cut off after StartAnimator, so it has no StartAgain or StopAnimator of its
  // own. The new text starts over with StartAgain2.
  EXPECT_THAT(n.probe->calls, ElementsAre("StartAgain2", "StartAnimator", "StartAgain2", "StartAnimator", "StartAgain",
                                          "StopAnimator"));
}

// "suspend" then "continue", or then "play", which only brings the clock back.
TEST(Narration, SuspendHoldsTheClipPositionAndResumeGoesOnFromIt) {
  for (const char* resume : {"ContinueOnClick", "BtnOnClick"}) {
    SCOPED_TRACE(resume);
    Narrated n;
    n.Say("欢迎来到虚拟演播室");
    // Waits for a position well past zero, so that going on from it can be told from starting the
    // clip again.
    ASSERT_TRUE(n.Until([&] { return n.audio().isPlaying() && n.audio().time() >= 0.3; }));
    n.Presenter("BtnStopOnClick");  // the presenter's "suspend": time scale 0 and PauseCurrentSpeak
    const double held = n.audio().time();
    n.Frames(30);
    EXPECT_FALSE(n.audio().isPlaying());
    EXPECT_DOUBLE_EQ(n.audio().time(), held);
    // A paused source is not playing either, but that must not be taken for the end of the
    // sentence.
    EXPECT_THAT(n.NarrationLog(), ElementsAre("收到文本开始朗读"));
    n.Presenter(resume);
    n.Frames(2);
    EXPECT_TRUE(n.audio().isPlaying());
    EXPECT_GT(n.audio().time(), held);
    // Two frames may move the clip by 0.1 at most, so a jump ahead by the time spent paused would
    // fail. The tiny margin allows for rounding.
    EXPECT_LE(n.audio().time(), held + 2 * kFrame + 1e-9);
    ASSERT_TRUE(n.Until([&] { return n.Finished(); }));
    EXPECT_THAT(n.NarrationLog(), ElementsAre("收到文本开始朗读", "第1句播放结束了", "文本整段播放结束了"));
  }
}

TEST(Narration, AnAnswerThatArrivesWhilePausedWaitsForTheResume) {
  Narrated n;
  n.Say("你好");
  // No frame runs between the text and the pause, so the answer is taken in only while paused.
  n.Presenter("BtnStopOnClick");
  ASSERT_TRUE(n.Until([&] { return n.subtitle() == "你好"; }));
  n.Frames(20);
  ASSERT_NE(n.audio().clip(), nullptr);
  EXPECT_EQ(n.audio().clip()->name(), "你好");
  EXPECT_FALSE(n.audio().isPlaying());
  // The clip and the subtitle are ready, but the presenter starts moving only with the sound.
  EXPECT_THAT(n.probe->calls, ElementsAre("StartAgain2"));
  n.Presenter("ContinueOnClick");
  n.Frames(1);
  EXPECT_TRUE(n.audio().isPlaying());
  EXPECT_THAT(n.probe->calls, ElementsAre("StartAgain2", "StartAnimator"));
  ASSERT_TRUE(n.Until([&] { return n.Finished(); }));
}

TEST(Narration, WithoutASpeechServiceItSaysWhichSettingIsMissing) {
  Narrated n;
  // Emptied after the studio has started. The expected error shows that the settings are looked at
  // when a text is read.
  n.s.rt().context().config.speechUrl = "";
  n.s.rt().context().config.speechToken = "";
  n.Say("你好");
  n.Frames(5);
  EXPECT_THAT(n.s.host().Calls(), ElementsAre(HostCall{runtime::kUnityAppNotice, {"文字转语音失败"}}));
  auto errors = n.s.log().Texts(platform::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("speech (--speech URL)"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("speechToken (--speech-token TOKEN)"), std::string::npos) << errors[0];
  // The cuid is still set, so it must not be listed among the missing settings.
  EXPECT_EQ(errors[0].find("speechCuid"), std::string::npos) << errors[0];
  EXPECT_THAT(n.SpeechRequests(), IsEmpty());
}

TEST(Narration, ThePreviousAndNextTextButtonsAskTheHost) {
  const struct {
    const char* handler;
    const char* hostCall;
  } cases[] = {{"ButUptext", runtime::kUnity_Android_UpText}, {"ButDowntext", runtime::kUnity_Android_DownText}};
  for (const auto& c : cases) {
    Narrated n;
    n.Say("欢迎来到虚拟演播室");
    ASSERT_TRUE(n.Until([&] { return n.audio().isPlaying(); }));
    // Clears what the running text has caused, so that only the button's own effects are compared.
    n.s.host().Clear();
    n.probe->calls.clear();
    // The checks follow without a frame between, so the handler has to act within the message
    // itself.
    n.s.engine().SendMessage(runtime::kSpeechTextObject, c.handler);
    EXPECT_THAT(n.probe->calls, ElementsAre("StartAgain", "StopAnimator")) << c.handler;
    EXPECT_THAT(n.s.host().Calls(), ElementsAre(HostCall{c.hostCall, {}})) << c.handler;
    EXPECT_TRUE(n.audio().isPlaying()) << c.handler;  // the text goes on until the host sends another
  }
}

}  // namespace
