#include <engine/net/DecodeSystem.h>

#include <algorithm>

namespace engine {

void DecodeSystem::Install(Engine& engine) {
  auto system = std::make_shared<DecodeSystem>();
  engine.SetService<DecodeSystem>(system.get());
  engine.AddSystem(std::move(system));
}

DecodeSystem& DecodeSystem::Of(Engine& engine) {
  if (auto* system = engine.Service<DecodeSystem>()) return *system;
  Install(engine);
  return *engine.Service<DecodeSystem>();
}

void DecodeSystem::Adopt(std::unique_ptr<BackgroundJob> job) {
  if (!job) return;
  job->Cancel();
  adopted_.push_back(std::move(job));
}

void DecodeSystem::Poll() {
  adopted_.erase(std::remove_if(adopted_.begin(), adopted_.end(), [](const auto& job) { return job->Done(); }),
                 adopted_.end());
}

}  // namespace engine
