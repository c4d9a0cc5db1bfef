#pragma once
// The loading animation: a GIF player on the same object, faded in shortly
// after the scene starts. PlayButton becomes usable once the GIF is ready.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/ui/Ui.h>

namespace engine {
class GifPlayer;
}

namespace runtime {

// The animation shipped in the assets folder.
inline constexpr char kLoadingGifFile[] = "/loading/spinner.gif";

class Progress : public engine::Component {
  VSTUDIO_COMPONENT(Progress)
 public:
  static void Bind(engine::Handlers<Progress>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Awake() override;
  void Start() override;

  void Play();
  void Pause();
  void RawAppln();  // makes the raw image opaque white, showing the animation

  engine::Button* PlayButton = nullptr;

 private:
  engine::GifPlayer* player_ = nullptr;
};

}  // namespace runtime
