#pragma once
// The loaded asset bundles of one engine (an engine service and frame
// system): it learns of every instance and every destroyed object, so each
// bundle knows which live objects came from its templates.

#include <engine/bundle/AssetBundle.h>
#include <engine/core/Engine.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class AssetBundleRegistry : public FrameSystem {
 public:
  explicit AssetBundleRegistry(Engine& engine) : engine_(engine) {}
  ~AssetBundleRegistry() override;

  // Adds the registry to the engine as one of its systems.
  static void Install(Engine& engine);

  std::shared_ptr<AssetBundle> Load(const std::string& path);
  void Unload(AssetBundle& bundle, bool unloadAllObjects);
  void UnloadAll(bool unloadAllObjects);
  const std::vector<std::shared_ptr<AssetBundle>>& loaded() const { return loaded_; }
  // Grows with every bundle read: files installed since may differ from what
  // a cache of them holds.
  std::uint64_t reads() const { return reads_; }

  void Instantiated(GameObject& instance, const Prefab& from) override;
  void ObjectDestroyed(GameObject& object) override;

 private:
  Engine& engine_;
  std::vector<std::shared_ptr<AssetBundle>> loaded_;
  std::uint64_t reads_ = 0;
};

}  // namespace engine
