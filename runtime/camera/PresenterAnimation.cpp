#include <runtime/camera/ContrAnim2.h>

#include <runtime/bridge/HostMethods.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/common/SceneNames.h>

#include <engine/core/Engine.h>

namespace runtime {

namespace {
constexpr char kSpeakState[] = "Speak2";
constexpr char kSpeakState2[] = "1";
constexpr float kEventDelaySeconds = 1;
}  // namespace

void ContrAnim2::Fields(engine::FieldVisitor& f) {
  f.Ref("animator", animator);
  f.Ref("animator2", animator2);
}

void ContrAnim2::Start() {
  jo = &Context(*this).host;
  StopAnimator();
}

HostActivity& ContrAnim2::Jo() {
  // An inactive presenter never starts, yet its timed words still run.
  if (!jo) jo = &Context(*this).host;
  return *jo;
}

void ContrAnim2::AfterSceneInit(const std::optional<std::string>& path) {
  if (!path) return;
  Log("启动成功");
  Context(*this).host.Call(kUnityAndroidStart, {kStudioLoadedArgument});
}

void ContrAnim2::StopAnimator() {
  if (!animator) return;
  animator->speed = 0;
  animator->SetEnabled(false);
}

void ContrAnim2::StartAnimator() {
  if (!animator) return;
  animator->SetEnabled(true);
  animator->speed = 1;
}

void ContrAnim2::StartAgain() {
  if (!animator) return;
  animator->SetEnabled(true);
  animator->Play(kSpeakState, 0, 0);
}

void ContrAnim2::StartAgain2() {
  if (!animator) return;
  animator->SetEnabled(true);
  animator->Play(kSpeakState2, 0, 0);
}

void ContrAnim2::ModelEventType(const std::string& type) {
  // Real-time delays: "suspend" sets the time scale to 0, and a "continue"
  // or "play" sent during that pause must still arrive.
  if (type == "play") InvokeRealtime("BtnOnClick", kEventDelaySeconds);
  if (type == "suspend") InvokeRealtime("BtnStopOnClick", kEventDelaySeconds);
  if (type == "continue") InvokeRealtime("ContinueOnClick", kEventDelaySeconds);
  if (type == "stop") InvokeRealtime("StopOnClick", kEventDelaySeconds);
}

void ContrAnim2::BtnOnClick() {
  Jo().Call(kUnityBtnOnClickAndroid, {});
  engine().SetTimeScale(1);
}

void ContrAnim2::BtnStopOnClick() {
  Jo().Call(kUnityBtnStopOnClickAndroid, {});
  engine().SetTimeScale(0);
  engine().SendMessage(kSpeechTextObject, "PauseCurrentSpeak");
}

void ContrAnim2::ContinueOnClick() {
  Jo().Call(kUnityContinueOnClickAndroid, {});
  engine().SetTimeScale(1);
  engine().SendMessage(kSpeechTextObject, "StartCurrentSpeak");
}

void ContrAnim2::StopOnClick() {
  Jo().Call(kUnityStopOnClickAndroid, {});
  StartAgain();
  StopAnimator();
}

void ContrAnim2::Bind(engine::Handlers<ContrAnim2>& h) {
  h.Add("AfterSceneInit", &ContrAnim2::AfterSceneInit);
  h.Add("StopAnimator", &ContrAnim2::StopAnimator);
  h.Add("StartAnimator", &ContrAnim2::StartAnimator);
  h.Add("StartAgain", &ContrAnim2::StartAgain);
  h.Add("StartAgain2", &ContrAnim2::StartAgain2);
  h.Add("ModelEventType", &ContrAnim2::ModelEventType);
  h.Add("BtnOnClick", &ContrAnim2::BtnOnClick);
  h.Add("BtnStopOnClick", &ContrAnim2::BtnStopOnClick);
  h.Add("ContinueOnClick", &ContrAnim2::ContinueOnClick);
  h.Add("StopOnClick", &ContrAnim2::StopOnClick);
}

}  // namespace runtime
