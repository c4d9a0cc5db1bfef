#pragma once
// Resource bundles: files of object templates in the scene format,
//   {"bundle": "host", "assets": [<object node>, ...]}
// where an asset is named by its root node's "name". A loaded bundle hands out
// its templates; the instances made from them with Engine::Instantiate are
// remembered, so that unloading the bundle may destroy them too. Loaded
// bundles are kept per engine until they are unloaded.

#include <engine/core/SceneFormat.h>

#include <platform/log/Logger.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;

class AssetBundle {
 public:
  // The bundle in the file, now loaded; nullptr with an error logged when the
  // file is missing, unreadable or damaged.
  static std::shared_ptr<AssetBundle> LoadFromFile(Engine& engine, const std::string& path);
  // Every loaded bundle; "with objects" also destroys (at the end of the
  // frame) the instances made from them, otherwise they stay.
  static void UnloadAllAssetBundles(Engine& engine, bool unloadAllObjects);
  static std::vector<std::shared_ptr<AssetBundle>> AllLoaded(Engine& engine);

  AssetBundle(const AssetBundle&) = delete;
  AssetBundle& operator=(const AssetBundle&) = delete;

  // The template of that name, valid while the bundle is loaded; nullptr
  // with an error logged when the bundle lacks it or is unloaded.
  const Prefab* LoadAsset(const std::string& assetName) const;
  // The same as a template setting holds it: it stays usable after the bundle
  // is unloaded, and instances made while the bundle is loaded are tracked.
  Template LoadTemplate(const std::string& assetName) const;
  std::vector<std::string> AssetNames() const;
  void Unload(bool unloadAllObjects);

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  bool loaded() const { return engine_ != nullptr; }
  // Live instances made from this bundle's templates since it was loaded.
  const std::vector<GameObject*>& instances() const { return instances_; }

 private:
  friend class AssetBundleRegistry;
  AssetBundle() = default;

  Engine* engine_ = nullptr;               // null once unloaded
  std::shared_ptr<platform::Logger> log_;  // may outlive the engine
  std::string name_;
  std::string path_;
  std::vector<std::shared_ptr<Prefab>> assets_;  // stable addresses for the handed-out templates
  std::vector<GameObject*> instances_;
};

}  // namespace engine
