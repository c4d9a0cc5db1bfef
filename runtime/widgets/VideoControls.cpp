/*
 * Handlers that act on the player ask HasPlayer first; showing and hiding the object works without
 * one. Muting takes two steps: VideoIsMute reads the switch word and schedules MuteVide or
 * OnMuteVide, which act when the delay is over.
 */
#include <runtime/widgets/VideoControls.h>

#include <runtime/common/Switch.h>

#include <engine/core/GameObject.h>

namespace runtime {

void VideoControls::Fields(engine::FieldVisitor& f) { f.Ref("mediaPlayer", mediaPlayer); }

bool VideoControls::HasPlayer() {
  if (mediaPlayer) return true;
  LogError(std::string(TypeName()) + " on '" + gameObject().name() +
           "' has no video player; set \"mediaPlayer\" in the scene.");
  return false;
}

void VideoControls::PauseVideButton() {
  if (HasPlayer()) mediaPlayer->SetPlaybackRate(0);
}

void VideoControls::ContinueVideButton() {
  if (HasPlayer()) mediaPlayer->SetPlaybackRate(1);
}

void VideoControls::HiddenVideoButton() { gameObject().SetActive(false); }

void VideoControls::ShowVideoButton() { gameObject().SetActive(true); }

// ShowVideoButton and ContinueVideButton do not enable the player again; that is left to the
// deriving component, as in PlayVideButton of SceneMp4.
void VideoControls::EndVideButton() {
  if (HasPlayer()) mediaPlayer->SetEnabled(false);
  gameObject().SetActive(false);
}

void VideoControls::VideoIsMute(const std::string& on) {
  switch (ParseSwitch(on)) {
    // Nothing scheduled earlier is cancelled here.
    case Switch::On: Invoke(&VideoControls::MuteVide, kEventDelay); break;
    case Switch::Off: Invoke(&VideoControls::OnMuteVide, kEventDelay); break;
    case Switch::Unchanged: break;
  }
}

void VideoControls::MuteVide() {
  if (HasPlayer()) mediaPlayer->SetMuted(true);
}

void VideoControls::OnMuteVide() {
  if (HasPlayer()) mediaPlayer->SetMuted(false);
}

}  // namespace runtime
