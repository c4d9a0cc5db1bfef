/*
 * Reads a JSON file into a bundle of prefabs and keeps it in loaded_ until Unload takes it out.
 * Meanwhile the engine calls Instantiated and ObjectDestroyed, which add and remove entries in the
 * bundle's instances_, and Unload passes that list to Engine::Destroy when the objects are to go
 * too. A caller may still hold an unloaded bundle, so its engine_ is cleared.
 */
#include <engine/bundle/AssetBundleRegistry.h>

#include <platform/fs/FileSystem.h>
#include <platform/json/Json.h>

#include <algorithm>

namespace engine {

namespace {

constexpr const char* kExpectedShape = "it needs {\"bundle\": name, \"assets\": [templates with a \"name\"]}";

}  // namespace

AssetBundleRegistry::~AssetBundleRegistry() {
  // Handles may outlive the engine; they must not reach back into it.
  for (auto& b : loaded_) {
    b->engine_ = nullptr;
    b->instances_.clear();
  }
}

void AssetBundleRegistry::Install(Engine& engine) { engine.AddSystem(std::make_shared<AssetBundleRegistry>(engine)); }

std::shared_ptr<AssetBundle> AssetBundleRegistry::Load(const std::string& path) {
  // Counted before the file is opened, so a failed load raises it too.
  ++reads_;
  auto fail = [&](const std::string& why) -> std::shared_ptr<AssetBundle> {
    engine_.log().Error("Unable to open asset bundle '" + path + "': " + why + ".");
    return nullptr;
  };
  auto bytes = platform::fs::ReadFile(path);
  if (!bytes) return fail("the file is missing or cannot be read");
  std::string parseError;
  auto doc = platform::json::Parse(*bytes, &parseError);
  if (!doc) return fail("it is damaged (" + parseError + ")");
  auto name = platform::json::GetString(*doc, "bundle");
  auto assets = platform::json::GetArray(*doc, "assets");
  if (!name.Present() || !assets.Present()) return fail(std::string("it is damaged: ") + kExpectedShape);

  std::shared_ptr<AssetBundle> bundle(new AssetBundle());
  bundle->engine_ = &engine_;
  bundle->log_ = engine_.logger();
  bundle->name_ = name.value;
  bundle->path_ = path;
  for (const auto& node : *assets.value) {
    auto assetName = platform::json::GetString(node, "name");
    // One entry without a name rejects the whole file; the bundle joins loaded_ only after the
    // loop, so nothing half read stays behind.
    if (!assetName.Present()) return fail(std::string("it is damaged: ") + kExpectedShape);
    auto prefab = std::make_shared<Prefab>();
    prefab->name = assetName.value;
    prefab->node = node;
    prefab->source = path;
    bundle->assets_.push_back(std::move(prefab));
  }
  loaded_.push_back(bundle);
  return bundle;
}

void AssetBundleRegistry::Unload(AssetBundle& bundle, bool unloadAllObjects) {
  auto it = std::find_if(loaded_.begin(), loaded_.end(), [&](auto& b) { return b.get() == &bundle; });
  // A bundle already unloaded is no longer found, so a second call does nothing.
  if (it == loaded_.end()) return;
  std::shared_ptr<AssetBundle> keep = *it;  // the registry may hold the last reference
  loaded_.erase(it);
  std::vector<GameObject*> instances = std::move(bundle.instances_);
  bundle.instances_.clear();
  bundle.engine_ = nullptr;
  // Destroy only queues the objects, which stay alive until the frame's deferred step; with false
  // they live on and no bundle tracks them.
  if (unloadAllObjects)
    for (GameObject* o : instances) engine_.Destroy(o);
}

void AssetBundleRegistry::UnloadAll(bool unloadAllObjects) {
  while (!loaded_.empty()) Unload(*loaded_.back(), unloadAllObjects);
}

void AssetBundleRegistry::Instantiated(GameObject& instance, const Prefab& from) {
  // Templates match by address, not by name, and just the root of the new tree is recorded.
  for (auto& b : loaded_)
    for (auto& asset : b->assets_)
      if (asset.get() == &from) {
        b->instances_.push_back(&instance);
        return;
      }
}

void AssetBundleRegistry::ObjectDestroyed(GameObject& object) {
  for (auto& b : loaded_) {
    auto& list = b->instances_;
    list.erase(std::remove(list.begin(), list.end(), &object), list.end());
  }
}

}  // namespace engine
