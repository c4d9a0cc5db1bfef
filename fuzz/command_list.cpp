// A GetText command list, parsed, written back and routed by the dispatcher
// (to a studio without widgets, so every route ends in a logged miss).

#include <fuzz/FuzzSupport.h>

#include <runtime/common/SceneNames.h>
#include <runtime/dispatch/ItemList.h>
#include <runtime/dispatch/U3dAppInteractive.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::Text(data, size));
  std::string error;
  if (auto list = runtime::ItemList::Parse(text, &error)) (void)list->ToJson();
  static bool made = [] {
    fuzz::QuietRuntime()
        .engine()
        .CreateObject(runtime::kU3dAppInteractiveObject)
        ->AddComponent<runtime::U3dAppInteractive>();
    return true;
  }();
  (void)made;
  fuzz::QuietRuntime().SendMessage(runtime::kU3dAppInteractiveObject, "GetText", text);
  return 0;
}
