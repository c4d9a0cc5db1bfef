/*
 * Keeps weak references to the models it has read, so a path is read again only once nobody holds
 * its model. When a prefab has been instantiated, it also hands the folder of the prefab's source
 * file to the model components in the instance. That folder is looked up on disk once per source
 * and remembered until the bundle registry's read count changes.
 */
#include <engine/model/ModelSystem.h>

#include <engine/bundle/AssetBundleRegistry.h>
#include <engine/model/ModelInstance.h>

#include <filesystem>
#include <system_error>

namespace engine {

void ModelSystem::Install(Engine& engine) { engine.AddSystem(std::make_shared<ModelSystem>(engine)); }

std::shared_ptr<const Model> ModelSystem::Load(const std::string& path) {
  // An entry whose model has gone fails the lock and falls through to a fresh read, which
  // overwrites it below.
  if (auto it = cache_.find(path); it != cache_.end())
    if (auto held = it->second.lock()) return held;
  std::string why;
  auto model = Model::ReadFile(path, &why);
  if (!model) {
    engine_.log().Error("The model '" + path + "' cannot be read: " + why + ".");
    return nullptr;
  }
  // Entries of models no longer held go as new ones come.
  for (auto it = cache_.begin(); it != cache_.end();) it = it->second.expired() ? cache_.erase(it) : std::next(it);
  cache_[path] = model;
  return model;
}

void ModelSystem::Instantiated(GameObject& instance, const Prefab& from) {
  // Templates cut from a scene file name no file as their source.
  if (from.source.empty()) return;
  const std::uint64_t reads = engine_.System<AssetBundleRegistry>().reads();
  if (reads != sourcesAtRead_) {
    sources_.clear();
    sourcesAtRead_ = reads;
  }
  auto [it, added] = sources_.try_emplace(from.source);
  if (added) {
    // With an error code the check does not throw; a path that cannot be examined counts as no
    // file.
    std::error_code ec;
    it->second.file = std::filesystem::is_regular_file(from.source, ec);
    if (it->second.file) it->second.folder = std::filesystem::path(from.source).parent_path().string();
  }
  if (!it->second.file) return;
  for (ModelInstance* m : instance.GetComponentsInChildren<ModelInstance>(true)) m->SetBaseFolder(it->second.folder);
}

}  // namespace engine
