/*
 * Drives the presenter's animation component through messages sent by object name, and checks what
 * reaches the host, the narration, the animator and the game clock. A word sent to ModelEventType
 * takes effect one real second later: the host call goes out first, then the time scale changes,
 * then the narration is told. The other messages act at once, without a frame in between. The
 * fixture enters the full studio, puts a recording component on the speech object and clears host
 * calls and log, so that a test sees just what it caused itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tests/support/StudioRuntime.h>

#include <runtime/bridge/HostMethods.h>
#include <runtime/camera/PresenterAnimation.h>
#include <runtime/common/Messages.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/SceneNames.h>

#include <engine/anim/Animator.h>
#include <engine/core/Engine.h>

#include <functional>

namespace {

using runtime::HostCall;
using testing::ElementsAre;
using testing::IsEmpty;

// Stands in for the narration on "SpeechText".
class Narration : public engine::Component {
  VSTUDIO_COMPONENT(Narration)
 public:
  // Messages reach a component by the names bound here, so the handlers must be registered under
  // the same constants that the sender uses.
  static void Bind(engine::Handlers<Narration>& h) {
    h.Add(runtime::kPauseCurrentSpeak, &Narration::PauseCurrentSpeak);
    h.Add(runtime::kStartCurrentSpeak, &Narration::StartCurrentSpeak);
  }
  void PauseCurrentSpeak() { Called("PauseCurrentSpeak"); }
  void StartCurrentSpeak() { Called("StartCurrentSpeak"); }
  std::vector<std::string> calls;
  // What the rest of the studio looked like at each call: the host methods
  // called so far and the time scale.
  std::function<std::string()> snapshot = [] { return std::string(); };
  // Grows in step with `calls`: entry i is the snapshot taken while call i was being handled.
  std::vector<std::string> seen;

 private:
  // The snapshot is taken inside the handler, not after the frame, which is what lets a test prove
  // the order of host call, clock change and narration message.
  void Called(const char* name) {
    calls.push_back(name);
    seen.push_back(snapshot());
  }
};

// The studio with the demo packages, one frame in, with 0.1 s frames.
class Presenter : public ::testing::Test {
 protected:
  // The order matters: the speech and presenter objects can be looked up once the studio has been
  // entered, and the frame runs before host calls and log are cleared, so that startup output is
  // not counted in a test.
  void SetUp() override {
    s.InstallAll();
    s.SetStudioType(runtime::kStudioType3D);
    ASSERT_TRUE(s.EnterStudio());
    narration = s.engine().Find(runtime::kSpeechTextObject)->AddComponent<Narration>();
    engine::GameObject* presenter = s.engine().Find(runtime::kPresenterObject);
    ASSERT_NE(presenter, nullptr);
    control = presenter->GetComponent<runtime::PresenterAnimation>();
    ASSERT_NE(control, nullptr);
    animator = control->animator;
    ASSERT_NE(animator, nullptr);
    s.driver().Frame();
    s.host().Clear();
    s.log().Clear();
    // Yields the host methods so far, each followed by a space, then the scale as a whole number.
    // After one call to a method M with the clock stopped it reads "M scale 0".
    narration->snapshot = [this] {
      std::string out;
      for (auto& m : HostMethods()) out += m + " ";
      return out + "scale " + std::to_string(static_cast<int>(s.engine().timeScale()));
    };
  }
  void Word(const std::string& word) { s.rt().SendMessage(runtime::kPresenterObject, "ModelEventType", word); }
  // Keeps the method names and drops the arguments; tests that care about arguments compare
  // Calls() directly.
  std::vector<std::string> HostMethods() {
    std::vector<std::string> out;
    for (auto& c : s.host().Calls()) out.push_back(c.method);
    return out;
  }

  testsupport::StudioRuntime s;
  Narration* narration = nullptr;
  runtime::PresenterAnimation* control = nullptr;
  engine::Animator* animator = nullptr;
};

TEST_F(Presenter, StartsFrozen) {
  EXPECT_EQ(animator->gameObject().name(), runtime::kPresenterObject);
  EXPECT_FALSE(animator->enabled());
  EXPECT_FLOAT_EQ(animator->speed, 0);
}

TEST_F(Presenter, SuspendReportsASecondLaterAndStopsTheGameClock) {
  Word("suspend");
  // Nine frames of 0.1 s make 0.9 s, just short of the delay; the single frame further down
  // completes the second.
  s.driver().Frames(9);
  EXPECT_THAT(s.host().Calls(), IsEmpty());
  EXPECT_FLOAT_EQ(s.engine().timeScale(), 1);
  s.driver().Frame();
  EXPECT_THAT(s.host().Calls(), ElementsAre(HostCall{runtime::kUnityBtnStopOnClickAndroid, {}}));
  EXPECT_FLOAT_EQ(s.engine().timeScale(), 0);
  EXPECT_THAT(narration->calls, ElementsAre("PauseCurrentSpeak"));

  // Game time stands: the studio's 10-second check waits with it.
  double gameTime = s.engine().time().time;
  // The driver goes on running frames for 30 s while the scale is 0, yet game time must not
  // advance at all.
  s.driver().Seconds(30);
  EXPECT_DOUBLE_EQ(s.engine().time().time, gameTime);
  EXPECT_FALSE(s.log().ContainsSubstring("模型存在"));

  // "continue" during the pause still arrives, a real second later.
  Word("continue");
  // The delay has to run on real time: at scale 0 a wait in game time would never end, and
  // "continue" could not restart the clock.
  s.driver().Frames(9);
  EXPECT_FLOAT_EQ(s.engine().timeScale(), 0);
  s.driver().Frame();
  EXPECT_THAT(HostMethods(), ElementsAre(runtime::kUnityBtnStopOnClickAndroid, runtime::kUnityContinueOnClickAndroid));
  EXPECT_FLOAT_EQ(s.engine().timeScale(), 1);
  EXPECT_THAT(narration->calls, ElementsAre("PauseCurrentSpeak", "StartCurrentSpeak"));
  s.driver().Seconds(10);
  EXPECT_TRUE(s.log().Contains("模型存在"));
}

TEST_F(Presenter, PlayDuringAPauseRestartsTheClock) {
  Word("suspend");
  s.driver().Seconds(1);
  ASSERT_FLOAT_EQ(s.engine().timeScale(), 0);
  Word("play");
  s.driver().Seconds(1);
  EXPECT_THAT(HostMethods(), ElementsAre(runtime::kUnityBtnStopOnClickAndroid, runtime::kUnityBtnOnClickAndroid));
  EXPECT_FLOAT_EQ(s.engine().timeScale(), 1);
  EXPECT_THAT(narration->calls, ElementsAre("PauseCurrentSpeak"));  // "play" does not resume the narration
}

TEST_F(Presenter, StopLeavesTheAnimatorFrozenOnSpeak2) {
  // StartAgain2 selects state "1" and enables the animator but leaves the speed at the initial 0,
  // so the speed is set by hand to get the state moving.
  control->StartAgain2();
  animator->speed = 1;
  s.driver().Frames(5);
  ASSERT_EQ(animator->currentState(), "1");
  ASSERT_GT(animator->normalizedTime(), 0);

  // The state, its time, the speed and the enabled flag are all checked, because "stop" must both
  // rewind to the start of Speak2 and hold there.
  Word("stop");
  s.driver().Seconds(1);
  EXPECT_THAT(s.host().Calls(), ElementsAre(HostCall{runtime::kUnityStopOnClickAndroid, {}}));
  EXPECT_EQ(animator->currentState(), "Speak2");
  EXPECT_FLOAT_EQ(animator->normalizedTime(), 0);
  EXPECT_FLOAT_EQ(animator->speed, 0);
  EXPECT_FALSE(animator->enabled());
  EXPECT_FLOAT_EQ(s.engine().timeScale(), 1);
  EXPECT_THAT(narration->calls, IsEmpty());
}

TEST_F(Presenter, EachWordActsOneSecondAfterItArrivesHostCallFirst) {
  const struct {
    const char* word;
    const char* method;
    float scale;         // the time scale afterwards
    const char* speech;  // the message to "SpeechText"; nullptr: none
    bool freezesOnSpeak2;
  } cases[] = {
      {"play", runtime::kUnityBtnOnClickAndroid, 1, nullptr, false},
      {"stop", runtime::kUnityStopOnClickAndroid, 1, nullptr, true},
      {"suspend", runtime::kUnityBtnStopOnClickAndroid, 0, "PauseCurrentSpeak", false},
      {"continue", runtime::kUnityContinueOnClickAndroid, 1, "StartCurrentSpeak", false},
  };
  // The cases share one studio and depend on their order: "suspend" leaves the scale at 0, so
  // "continue" starts from 0 and is seen to bring it back to 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    control->StartAgain2();  // running on "1", so that a stop shows
    animator->speed = 1;
    s.host().Clear();
    narration->calls.clear();
    narration->seen.clear();
    const float scaleBefore = s.engine().timeScale();
    std::vector<float> scaleAtCall;
    // The observer runs during the host call and records the scale at that moment. It captures a
    // local vector by reference, so it is removed again before the iteration ends.
    s.host().SetObserver([&](const HostCall&) { scaleAtCall.push_back(s.engine().timeScale()); });
    Word(c.word);
    s.driver().Frames(9);  // 0.9 s: nothing yet
    EXPECT_THAT(s.host().Calls(), IsEmpty());
    EXPECT_FLOAT_EQ(s.engine().timeScale(), scaleBefore);
    EXPECT_THAT(narration->calls, IsEmpty());
    EXPECT_EQ(animator->currentState(), "1");
    s.driver().Frame();  // 1 s
    EXPECT_THAT(HostMethods(), ElementsAre(c.method));
    EXPECT_THAT(scaleAtCall, ElementsAre(scaleBefore));  // the host hears before the clock changes
    s.host().SetObserver(nullptr);
    EXPECT_FLOAT_EQ(s.engine().timeScale(), c.scale);
    if (c.speech) {
      // The host heard first, and the clock had changed before the narration did.
      EXPECT_THAT(narration->calls, ElementsAre(c.speech));
      // For "suspend" the expected entry is the method name followed by " scale 0": one host call
      // already made and the clock already stopped.
      EXPECT_THAT(narration->seen, ElementsAre(std::string(c.method) + " scale " + std::to_string(int(c.scale))));
    } else {
      EXPECT_THAT(narration->calls, IsEmpty());
    }
    EXPECT_EQ(animator->currentState(), c.freezesOnSpeak2 ? "Speak2" : "1");
    EXPECT_EQ(animator->enabled(), !c.freezesOnSpeak2);
  }
}

// "suspend" arrives at 0 s and "continue" at 0.5 s, so after ten frames just the first has acted,
// and after fifteen both have. A later word neither cancels nor delays an earlier one.
TEST_F(Presenter, WordsRunInTheirOrderEachASecondAfterItArrived) {
  Word("suspend");
  s.driver().Frames(5);
  Word("continue");
  Word("Play");   // case matters
  Word("pause");  // no such word
  s.driver().Frames(5);
  EXPECT_THAT(HostMethods(), ElementsAre(runtime::kUnityBtnStopOnClickAndroid));
  s.driver().Frames(5);
  EXPECT_THAT(HostMethods(), ElementsAre(runtime::kUnityBtnStopOnClickAndroid, runtime::kUnityContinueOnClickAndroid));
  s.driver().Seconds(5);
  EXPECT_EQ(s.host().Calls().size(), 2u);
  EXPECT_FLOAT_EQ(s.engine().timeScale(), 1);
}

// No frame runs between message and check, so the report is immediate, unlike the words of
// ModelEventType. Without an argument the message is ignored silently.
TEST_F(Presenter, AfterSceneInitReportsOnlyWithAFolder) {
  s.rt().SendMessage(runtime::kPresenterObject, "AfterSceneInit", std::nullopt);
  EXPECT_THAT(s.host().Calls(), IsEmpty());
  EXPECT_THAT(s.log().Lines(), IsEmpty());  // not even an error

  s.rt().SendMessage(runtime::kPresenterObject, "AfterSceneInit", "");
  EXPECT_THAT(s.host().Calls(), ElementsAre(HostCall{runtime::kUnityAndroidStart, {runtime::kStudioLoadedArgument}}));
  EXPECT_THAT(s.log().Texts(platform::LogLevel::Info), ElementsAre("启动成功"));
}

TEST_F(Presenter, NarrationMessagesFreezeAndReleaseTheAnimator) {
  struct Case {
    const char* message;
    bool enabled;
    float speed;
    const char* state;
  };
  const Case cases[] = {
      {"StartAnimator", true, 1, "Speak2"},
      {"StartAgain2", true, 1, "1"},
      {"StopAnimator", false, 0, "1"},
      {"StartAgain", true, 0, "Speak2"},  // a restart keeps the speed
  };
  // The rows run on one animator and build on each other: StopAnimator keeps the "1" chosen by
  // StartAgain2, and StartAgain shows speed 0 because StopAnimator set it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_EQ(s.rt().SendMessage(runtime::kPresenterObject, c.message, std::nullopt), engine::MessageStatus::Delivered);
    EXPECT_EQ(animator->enabled(), c.enabled);
    EXPECT_FLOAT_EQ(animator->speed, c.speed);
    EXPECT_EQ(animator->currentState(), c.state);
  }
  EXPECT_THAT(s.host().Calls(), IsEmpty());
}

}  // namespace
