#pragma once
// The presenter's animation control, on the presenter model: freezes and
// releases its talking animation for the narration, tells the host that the
// studio has started, and carries out the host's playback words (play,
// suspend, continue, stop), each reported to the host one second later.

#include <engine/anim/Animator.h>
#include <engine/core/Component.h>
#include <engine/core/Fields.h>

#include <optional>
#include <string>

namespace runtime {

class HostActivity;

class PresenterAnimation : public engine::Component {
  VSTUDIO_COMPONENT_AS(PresenterAnimation, "ContrAnim2")
 public:
  static void Bind(engine::Handlers<PresenterAnimation>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Start() override;

  void AfterSceneInit(const std::optional<std::string>& path);  // path: the presenter package folder
  void StopAnimator();
  void StartAnimator();
  void StartAgain();
  void StartAgain2();
  void ModelEventType(const std::string& type);  // an event word from the host
  void BtnOnClick();
  void BtnStopOnClick();
  void ContinueOnClick();
  void StopOnClick();

  engine::Animator* animator = nullptr;
  engine::Animator* animator2 = nullptr;  // held for the template; nothing reads it

 private:
  HostActivity& Host();
  HostActivity* host_ = nullptr;  // target of the playback reports
};

}  // namespace runtime
