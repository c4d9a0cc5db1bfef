/*
 * Answers asset lookups from the bundle's own list and passes loading, unloading and listing on to
 * the engine's AssetBundleRegistry. A null engine_ marks an unloaded bundle, which refuses further
 * lookups.
 */
#include <engine/bundle/AssetBundle.h>

#include <engine/bundle/AssetBundleRegistry.h>

namespace engine {

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(Engine& engine, const std::string& path) {
  return engine.System<AssetBundleRegistry>().Load(path);
}

void AssetBundle::UnloadAllAssetBundles(Engine& engine, bool unloadAllObjects) {
  engine.System<AssetBundleRegistry>().UnloadAll(unloadAllObjects);
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::AllLoaded(Engine& engine) {
  return engine.System<AssetBundleRegistry>().loaded();
}

Template AssetBundle::LoadTemplate(const std::string& assetName) const {
  const Prefab* found = LoadAsset(assetName);
  if (!found) return Template();
  // LoadAsset has logged any failure and returns a bare pointer; this finds the shared_ptr behind
  // it, so that the Template is made from the owner.
  for (auto& asset : assets_)
    if (asset.get() == found) return Template(asset);
  return Template();
}

const Prefab* AssetBundle::LoadAsset(const std::string& assetName) const {
  if (!engine_) {
    // Logs through log_, since engine_ is null here.
    log_->Error("Asset '" + assetName + "' cannot be loaded from asset bundle '" + name_ +
                "': the bundle has been unloaded; load it again first.");
    return nullptr;
  }
  // With duplicate names the first asset wins.
  for (auto& asset : assets_)
    if (asset->name == assetName) return asset.get();
  log_->Error("Asset bundle '" + name_ + "' (" + path_ + ") has no asset named '" + assetName + "'.");
  return nullptr;
}

std::vector<std::string> AssetBundle::AssetNames() const {
  std::vector<std::string> names;
  for (auto& asset : assets_) names.push_back(asset->name);
  return names;
}

void AssetBundle::Unload(bool unloadAllObjects) {
  // Unloading again does nothing.
  if (engine_) engine_->System<AssetBundleRegistry>().Unload(*this, unloadAllObjects);
}

}  // namespace engine
