#pragma once
// What the picture and audio answers of one engine's requests share: the
// picture budget, and the decodes whose request went before they ended.
// Those are kept, cancelled, until they end by themselves, so that no frame
// waits for a decoder that cannot stop mid-picture; they are freed in the
// polling step of a later frame, and the last ones when the engine goes.

#include <engine/core/Engine.h>
#include <engine/net/PictureBudget.h>
#include <engine/task/BackgroundJob.h>

#include <memory>
#include <vector>

namespace engine {

class DecodeSystem : public FrameSystem {
 public:
  static void Install(Engine& engine);  // as a service and a frame system
  static DecodeSystem& Of(Engine& engine);

  PictureBudget& pictures() { return pictures_; }
  void Adopt(std::unique_ptr<BackgroundJob> job);  // cancels it; freed once it has ended
  std::size_t adopted() const { return adopted_.size(); }
  void Poll() override;

 private:
  PictureBudget pictures_;
  std::vector<std::unique_ptr<BackgroundJob>> adopted_;
};

}  // namespace engine
