#pragma once
// What the picture and audio answers of one engine's requests share: the
// picture budget, the decodes whose request went before they ended, and the
// pixels of pictures that went. Decodes are kept, cancelled, until they end
// by themselves, so that no frame waits for a decoder that cannot stop
// mid-picture; pixels are freed on a thread of their own, since giving 64 MiB
// back to the system takes a frame's worth of time. Both are handed over in
// the polling step, and the last ones when the engine goes.

#include <engine/core/Engine.h>
#include <engine/net/PictureBudget.h>
#include <engine/task/BackgroundJob.h>
#include <engine/ui/Texture.h>

#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class DecodeSystem : public FrameSystem {
 public:
  // Where textures that went leave their pixels; any thread.
  class Graveyard {
   public:
    void Bury(std::unique_ptr<Texture2D> texture);
    std::vector<std::unique_ptr<Texture2D>> Take();

   private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Texture2D>> dead_;
  };

  static void Install(Engine& engine);

  PictureBudget& pictures() { return pictures_; }
  std::weak_ptr<Graveyard> graveyard() const { return graveyard_; }
  // A shared texture that holds `hold` of the budget for as long as it lives
  // and then leaves its pixels in `graveyard` (freed at once when that is
  // gone with its engine). Any thread.
  static std::shared_ptr<Texture2D> Keep(Texture2D texture, std::shared_ptr<PictureBudget::Hold> hold,
                                         std::weak_ptr<Graveyard> graveyard);

  void Adopt(std::unique_ptr<BackgroundJob> job);  // cancels it; freed once it has ended
  std::size_t adopted() const { return adopted_.size(); }
  void Poll() override;

 private:
  PictureBudget pictures_;
  std::shared_ptr<Graveyard> graveyard_ = std::make_shared<Graveyard>();
  std::vector<std::unique_ptr<BackgroundJob>> adopted_;
};

}  // namespace engine
