// An asset bundle file: loaded, every template instantiated and run for a
// frame, then unloaded with its instances.

#include <fuzz/FuzzSupport.h>

#include <engine/bundle/AssetBundle.h>
#include <engine/core/Engine.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runtime::Runtime& rt = fuzz::QuietRuntime();
  static const std::string path = fuzz::ScratchFolder() + "/fuzz.unity3d";
  if (!platform::fs::WriteFile(path, fuzz::Text(data, size))) std::abort();
  if (auto bundle = engine::AssetBundle::LoadFromFile(rt.engine(), path)) {
    for (const std::string& name : bundle->AssetNames())
      if (const engine::Prefab* prefab = bundle->LoadAsset(name)) rt.engine().Instantiate(*prefab);
    rt.Tick(1.0 / 60.0);
    engine::AssetBundle::UnloadAllAssetBundles(rt.engine(), true);
    rt.Tick(1.0 / 60.0);
  }
  return 0;
}
