/*
 * Drives one animator and the engine's time scale from messages, and reports playback changes to
 * the host. A host word enters at ModelEventType, which schedules one of the four OnClick methods;
 * each of these calls the host first and then changes the time scale, the narration or the
 * animator. The animator methods are also bound as messages, so other objects can call them
 * directly.
 */
#include <runtime/camera/PresenterAnimation.h>

#include <runtime/bridge/HostMethods.h>
#include <runtime/common/EventWord.h>
#include <runtime/common/Messages.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/common/SceneNames.h>

#include <engine/core/Engine.h>

namespace runtime {

namespace {
constexpr char kSpeakState[] = "Speak2";
constexpr char kSpeakState2[] = "1";
constexpr float kEventDelaySeconds = 1;
}  // namespace

void PresenterAnimation::Fields(engine::FieldVisitor& f) {
  f.Ref("animator", animator);
  f.Ref("animator2", animator2);
}

void PresenterAnimation::Start() {
  host_ = &Context(*this).host;
  // The model stands still from the start; StartAnimator is what sets the speed back to 1.
  StopAnimator();
}

HostActivity& PresenterAnimation::Host() {
  // An inactive presenter never starts, yet its timed words still run.
  if (!host_) host_ = &Context(*this).host;
  return *host_;
}

// Only the presence of a path counts, not its text: without one the host gets no start report,
// while an empty string still sends it.
void PresenterAnimation::AfterSceneInit(const std::optional<std::string>& path) {
  if (!path) return;
  Log("启动成功");
  Context(*this).host.Call(kUnityAndroidStart, {kStudioLoadedArgument});
}

void PresenterAnimation::StopAnimator() {
  if (!animator) return;
  animator->speed = 0;
  animator->SetEnabled(false);
}

void PresenterAnimation::StartAnimator() {
  if (!animator) return;
  animator->SetEnabled(true);
  animator->speed = 1;
}

// Returns to the start of the speaking state. The speed is left as it was, so after StopAnimator
// it is still 0 until StartAnimator runs.
void PresenterAnimation::StartAgain() {
  if (!animator) return;
  animator->SetEnabled(true);
  animator->Play(kSpeakState, 0, 0);
}

void PresenterAnimation::StartAgain2() {
  if (!animator) return;
  animator->SetEnabled(true);
  animator->Play(kSpeakState2, 0, 0);
}

void PresenterAnimation::ModelEventType(const std::string& type) {
  // Real-time delays: "suspend" sets the time scale to 0, and a "continue"
  // or "play" sent during that pause must still arrive.
  switch (ParseEventWord(type)) {
    case EventWord::Play: InvokeRealtime(&PresenterAnimation::BtnOnClick, kEventDelaySeconds); break;
    case EventWord::Suspend: InvokeRealtime(&PresenterAnimation::BtnStopOnClick, kEventDelaySeconds); break;
    case EventWord::Continue: InvokeRealtime(&PresenterAnimation::ContinueOnClick, kEventDelaySeconds); break;
    case EventWord::Stop: InvokeRealtime(&PresenterAnimation::StopOnClick, kEventDelaySeconds); break;
    // Hidden, Show and Other have no meaning for the presenter and fall through here without a
    // report.
    default: break;
  }
}

void PresenterAnimation::BtnOnClick() {
  Host().Call(kUnityBtnOnClickAndroid, {});
  engine().SetTimeScale(1);
}

void PresenterAnimation::BtnStopOnClick() {
  Host().Call(kUnityBtnStopOnClickAndroid, {});
  engine().SetTimeScale(0);
  // The narration gets its own message besides the halted game clock; ContinueOnClick undoes both.
  engine().SendMessage(kSpeechTextObject, kPauseCurrentSpeak);
}

void PresenterAnimation::ContinueOnClick() {
  Host().Call(kUnityContinueOnClickAndroid, {});
  engine().SetTimeScale(1);
  engine().SendMessage(kSpeechTextObject, kStartCurrentSpeak);
}

void PresenterAnimation::StopOnClick() {
  Host().Call(kUnityStopOnClickAndroid, {});
  // The order matters: StartAgain enables the animator to rewind it, and StopAnimator then freezes
  // and disables it. The other way round it would stay enabled.
  StartAgain();
  StopAnimator();
}

void PresenterAnimation::Bind(engine::Handlers<PresenterAnimation>& h) {
  h.Add(kAfterSceneInit, &PresenterAnimation::AfterSceneInit);
  h.Add(kStopAnimator, &PresenterAnimation::StopAnimator);
  h.Add(kStartAnimator, &PresenterAnimation::StartAnimator);
  h.Add(kStartAgain, &PresenterAnimation::StartAgain);
  h.Add(kStartAgain2, &PresenterAnimation::StartAgain2);
  h.Add(kModelEventType, &PresenterAnimation::ModelEventType);
  // These four are reachable by name as well, and a call that comes this way skips the one-second
  // delay of ModelEventType.
  h.Add("BtnOnClick", &PresenterAnimation::BtnOnClick);
  h.Add("BtnStopOnClick", &PresenterAnimation::BtnStopOnClick);
  h.Add("ContinueOnClick", &PresenterAnimation::ContinueOnClick);
  h.Add("StopOnClick", &PresenterAnimation::StopOnClick);
}

}  // namespace runtime
