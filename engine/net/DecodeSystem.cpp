/*
 * Collects what picture and audio decodes leave behind so that the frame thread need not wait for
 * it. A texture's deleter returns its budget and buries its pixels from whichever thread drops it,
 * and Poll later moves the buried pixels into a background job. Cancelled decodes and those
 * freeing jobs share one list, from which Poll drops each job once it is done.
 */
#include <engine/net/DecodeSystem.h>

#include <algorithm>

namespace engine {

void DecodeSystem::Graveyard::Bury(std::unique_ptr<Texture2D> texture) {
  std::lock_guard lock(mutex_);
  dead_.push_back(std::move(texture));
}

std::vector<std::unique_ptr<Texture2D>> DecodeSystem::Graveyard::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(dead_, {});
}

void DecodeSystem::Install(Engine& engine) { engine.AddSystem(std::make_shared<DecodeSystem>()); }

std::shared_ptr<Texture2D> DecodeSystem::Keep(Texture2D texture, std::shared_ptr<PictureBudget::Hold> hold,
                                              std::weak_ptr<Graveyard> graveyard) {
  // Weak references may keep the control block; the budget comes back as the
  // last strong one goes.
  return std::shared_ptr<Texture2D>(new Texture2D(std::move(texture)),
                                    [hold = std::move(hold), graveyard = std::move(graveyard)](Texture2D* t) mutable {
                                      // Owned before anything else happens, so the texture is
                                      // freed right here if the graveyard has gone.
                                      std::unique_ptr<Texture2D> pixels(t);
                                      hold.reset();
                                      if (auto yard = graveyard.lock()) yard->Bury(std::move(pixels));
                                    });
}

void DecodeSystem::Adopt(std::unique_ptr<BackgroundJob> job) {
  if (!job) return;
  job->Cancel();
  adopted_.push_back(std::move(job));
}

// Ended jobs go first; a freeing job started below therefore stays at least until the next Poll.
void DecodeSystem::Poll() {
  adopted_.erase(std::remove_if(adopted_.begin(), adopted_.end(), [](const auto& job) { return job->Done(); }),
                 adopted_.end());
  // Shared because a vector of unique pointers cannot be copied along with the job's function.
  auto dead = std::make_shared<std::vector<std::unique_ptr<Texture2D>>>(graveyard_->Take());
  if (!dead->empty())
    adopted_.push_back(std::make_unique<BackgroundJob>([dead](const std::atomic<bool>&) { dead->clear(); }));
}

}  // namespace engine
