/*
 * Decodes a whole GIF into textures up front and then steps through them on unscaled time. Init
 * leaves the player ready or failed, and a Play that comes before there are frames is remembered
 * in playWhenReady_ until Init succeeds. Update adds up how long the current frame has been shown,
 * and Show puts the due texture on the RawImage of the same object.
 */
#include <engine/media/GifPlayer.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/snapshot/SnapshotWriter.h>
#include <engine/ui/Ui.h>
#include <platform/fs/FileSystem.h>
#include <platform/image/Gif.h>

#include <algorithm>

namespace engine {

void GifPlayer::Bind(Handlers<GifPlayer>& h) {
  h.Add("Init", &GifPlayer::Init);
  h.Add("Play", &GifPlayer::Play);
  h.Add("Pause", &GifPlayer::Pause);
}

void GifPlayer::Fields(FieldVisitor& f) {
  f("filePath", filePath);
  f("autoStart", autoStart);
  f("loop", loop);
}

void GifPlayer::Init() {
  // Init may run again: the old frames go before anything can fail, so a failed reload does not
  // leave the earlier animation behind.
  frames_.clear();
  current_ = 0;
  shownFor_ = 0;
  if (filePath.empty()) return Fail("The GIF player has no file; set filePath before Init.");
  auto bytes = platform::fs::ReadFile(filePath);
  if (!bytes) return Fail("The GIF file '" + filePath + "' cannot be read.");
  std::string error;
  auto animation = platform::DecodeGif(*bytes, &error);
  if (!animation || animation->frames.empty())
    return Fail("The GIF file '" + filePath + "' cannot be decoded: " + (animation ? "it has no frames" : error));

  width_ = animation->width;
  height_ = animation->height;
  for (auto& f : animation->frames) {
    auto texture = std::make_shared<Texture2D>();
    texture->width = f.image.width;
    texture->height = f.image.height;
    texture->rgba = std::move(f.image.rgba);
    // The lower bound turns a delay of 0 into 0.01 s. It also makes sure the loop in Update ends,
    // as each pass then uses up some time.
    frames_.push_back({std::move(texture), std::max(0.01, f.delayMs / 1000.0)});
  }
  state_ = State::Ready;
  // The state and the first picture are set before onReady runs, so the callback finds a player it
  // can already start.
  Show(0);
  if (onReady) onReady();
  // The notice may already have started or paused the player.
  if (state_ == State::Ready && (autoStart || playWhenReady_)) Play();
}

void GifPlayer::Fail(const std::string& reason) {
  state_ = State::Failed;
  // Without frames, a later Play only notes the wish and cannot enter Playing.
  frames_.clear();
  if (onLoadError)
    onLoadError(reason);
  else
    LogError(reason);
}

void GifPlayer::Play() {
  if (frames_.empty()) {
    playWhenReady_ = true;
    return;
  }
  playWhenReady_ = false;
  // Goes on from the current frame; only Init rewinds to the first.
  state_ = State::Playing;
}

void GifPlayer::Pause() {
  // Also withdraws a Play that is still waiting for Init.
  playWhenReady_ = false;
  if (state_ == State::Playing) state_ = State::Paused;
}

void GifPlayer::Update() {
  // A single picture has nothing to step to, so it stays shown while the state remains Playing.
  if (state_ != State::Playing || frames_.size() < 2) return;
  shownFor_ += engine().time().unscaledDeltaTime;
  int next = current_;
  // A long frame time may skip several short frames at once.
  // Summed frame times round; a frame that is due by a hair is due.
  constexpr double kEpsilon = 1e-6;
  while (shownFor_ + kEpsilon >= frames_[static_cast<std::size_t>(next)].seconds) {
    // With frames of 0.1 s, 0.25 s on frame 0 leaves 0.15, then 0.05, and ends on frame 2. The max
    // drops the tiny negative rest that the tolerance can leave.
    shownFor_ = std::max(0.0, shownFor_ - frames_[static_cast<std::size_t>(next)].seconds);
    if (next + 1 < frameCount()) {
      ++next;
    } else if (loop) {
      next = 0;
    } else {
      // At the end without looping, the last frame stays on show and the player counts as paused.
      shownFor_ = 0;
      state_ = State::Paused;
      break;
    }
  }
  // Only the frame finally reached is shown, not those skipped on the way.
  if (next != current_) Show(next);
}

void GifPlayer::Show(int index) {
  current_ = index;
  if (auto* raw = GetComponent<RawImage>()) raw->texture = frames_[static_cast<std::size_t>(index)].texture;
}

std::shared_ptr<Texture2D> GifPlayer::currentTexture() const {
  return frames_.empty() ? nullptr : frames_[static_cast<std::size_t>(current_)].texture;
}

void GifPlayer::WriteSnapshot(SnapshotWriter& w) const {
  // Indexed by the number of the state, so the order must match that of the State enum.
  static constexpr const char* kStates[] = {"none", "ready", "playing", "paused", "failed"};
  w.Field("state", kStates[static_cast<int>(state_)]);
  w.Field("frame", current_);
  w.Field("frameCount", frameCount());
  w.Texture("texture", currentTexture());
}

}  // namespace engine
