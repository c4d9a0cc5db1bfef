#pragma once
// Plays an animated GIF file on the raw image of its object. Frames advance by
// their own delays on real time, so a paused game clock does not freeze the
// animation. Init() reads and decodes the file at once (loading animations
// are small); the ready or load-error notice follows before it returns.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/snapshot/SnapshotSource.h>
#include <engine/ui/Texture.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GifPlayer : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT(GifPlayer)
 public:
  const char* SnapshotGroup() const override { return "gifs"; }
  void WriteSnapshot(SnapshotWriter& w) const override;
  enum class State { None, Ready, Playing, Paused, Failed };

  static void Bind(Handlers<GifPlayer>& h);
  void Fields(FieldVisitor& f) override;
  void Update() override;

  void Init();  // decodes filePath; notices onReady or onLoadError
  void Play();  // before Init has succeeded, playing starts once it does
  void Pause();

  std::string filePath;   // absolute, or relative to the working folder
  bool autoStart = true;  // play as soon as the file is ready
  bool loop = true;
  std::function<void()> onReady;
  std::function<void(const std::string& reason)> onLoadError;

  State state() const { return state_; }
  bool isPlaying() const { return state_ == State::Playing; }
  int frameCount() const { return static_cast<int>(frames_.size()); }
  int currentFrame() const { return current_; }
  int width() const { return width_; }
  int height() const { return height_; }
  std::shared_ptr<Texture2D> currentTexture() const;  // nullptr before Init succeeded

 private:
  struct Frame {
    std::shared_ptr<Texture2D> texture;
    double seconds;
  };
  void Show(int index);
  void Fail(const std::string& reason);

  std::vector<Frame> frames_;
  State state_ = State::None;
  bool playWhenReady_ = false;
  int current_ = 0;
  double shownFor_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace engine
