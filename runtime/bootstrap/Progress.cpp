/*
 * Finds the GIF player on the same object in Awake, plays it from a timer and later turns the raw
 * image opaque white. Awake leaves player_ null when there is no such component, so Play and Pause
 * test it first.
 */
#include <runtime/bootstrap/Progress.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/media/GifPlayer.h>

namespace runtime {

void Progress::Bind(engine::Handlers<Progress>& h) {
  h.Add("Play", &Progress::Play);
  h.Add("Pause", &Progress::Pause);
  h.Add("RawAppln", &Progress::RawAppln);
}

void Progress::Fields(engine::FieldVisitor& f) { f.Ref("PlayButton", PlayButton); }

void Progress::Awake() {
  player_ = GetComponent<engine::GifPlayer>();
  if (!player_) {
    LogError("Progress on '" + gameObject().name() + "' needs a GifPlayer on the same object; add one in the scene.");
    return;
  }
  player_->filePath = engine().assetsDir() + kLoadingGifFile;
  player_->autoStart = false;
  // Both callbacks are in place before Init(), so a result reported during that call is not
  // missed.
  player_->onReady = [this] {
    if (PlayButton) PlayButton->interactable = true;
  };
  player_->onLoadError = [this](const std::string& reason) {
    Log("Error Loading GIF");
    LogError(reason);
  };
  player_->Init();
}

void Progress::Start() { Invoke(&Progress::Play, 0.3f); }

// Each call schedules RawAppln 1.3 seconds later, even without a player. On the first run that is
// about 1.6 seconds after Start (0.3 + 1.3).
void Progress::Play() {
  if (player_) player_->Play();
  Invoke(&Progress::RawAppln, 1.3f);
}

void Progress::Pause() {
  if (player_) player_->Pause();
  if (PlayButton) PlayButton->interactable = true;
}

void Progress::RawAppln() {
  if (auto* raw = GetComponent<engine::RawImage>()) raw->color = engine::Color(1, 1, 1, 1);
}

}  // namespace runtime
