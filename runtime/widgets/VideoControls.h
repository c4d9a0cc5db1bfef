#pragma once
// What the two video components share: their player and the handlers that
// act on it the same way (pause, continue, hide, show, end, mute). Each
// component adds its own opening and "play".

#include <runtime/common/Messages.h>

#include <engine/core/Component.h>
#include <engine/core/Handlers.h>
#include <engine/media/VideoPlayer.h>

#include <string>

namespace runtime {

class VideoControls : public engine::Component {
 public:
  void Fields(engine::FieldVisitor& f) override;

  void PauseVideButton();     // playback rate 0: the picture holds
  void ContinueVideButton();  // playback rate 1
  void HiddenVideoButton();
  void ShowVideoButton();
  void EndVideButton();                     // disables the player, then hides the object
  void VideoIsMute(const std::string& on);  // "1": MuteVide 1 s later, "0": OnMuteVide
  void MuteVide();
  void OnMuteVide();

  engine::VideoPlayer* mediaPlayer = nullptr;

  static constexpr float kEventDelay = 1.0f;

 protected:
  template <class T>
  static void BindControls(engine::Handlers<T>& h) {
    h.Add("PauseVideButton", &VideoControls::PauseVideButton);
    h.Add("ContinueVideButton", &VideoControls::ContinueVideButton);
    h.Add("HiddenVideoButton", &VideoControls::HiddenVideoButton);
    h.Add("ShowVideoButton", &VideoControls::ShowVideoButton);
    h.Add("EndVideButton", &VideoControls::EndVideButton);
    h.Add(kVideoIsMute, &VideoControls::VideoIsMute);
    h.Add("MuteVide", &VideoControls::MuteVide);
    h.Add("OnMuteVide", &VideoControls::OnMuteVide);
  }
  bool HasPlayer();  // logs the scene fault when the player is missing
};

}  // namespace runtime
