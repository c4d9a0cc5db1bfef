// A scene file, loaded by the scene manager into a runtime and run for two
// frames with every viewer component it names.

#include <fuzz/FuzzSupport.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runtime::Runtime& rt = fuzz::QuietRuntime();
  static const std::string path = rt.engine().assetsDir() + "/scenes/Fuzz.json";
  if (!platform::fs::WriteFile(path, fuzz::Text(data, size))) std::abort();
  if (rt.engine().scenes().LoadScene("Fuzz")) {
    rt.Tick(1.0 / 60.0);
    rt.Tick(1.0 / 60.0);
  }
  return 0;
}
