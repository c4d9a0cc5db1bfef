/*
 * Gathers the component types of the runtime's subsystems into one engine registry by calling one
 * registration function per subsystem. Runtime::Create runs this after the engine exists and
 * before it loads the first scene.
 */
#include <runtime/Runtime.h>

namespace runtime {

// Each subsystem lists its own component types in its Register*.cpp.
void RegisterBootstrapComponents(engine::ComponentRegistry& registry);
void RegisterStudioComponents(engine::ComponentRegistry& registry);
void RegisterDispatchComponents(engine::ComponentRegistry& registry);
void RegisterAudienceComponents(engine::ComponentRegistry& registry);
void RegisterWidgetComponents(engine::ComponentRegistry& registry);
void RegisterNarrationComponents(engine::ComponentRegistry& registry);
void RegisterCameraComponents(engine::ComponentRegistry& registry);
void RegisterSampleComponents(engine::ComponentRegistry& registry);

// A subsystem takes part only through its call here; declaring its function above registers
// nothing.
void RegisterRuntimeComponents(engine::ComponentRegistry& registry) {
  RegisterBootstrapComponents(registry);
  RegisterStudioComponents(registry);
  RegisterDispatchComponents(registry);
  RegisterAudienceComponents(registry);
  RegisterWidgetComponents(registry);
  RegisterNarrationComponents(registry);
  RegisterCameraComponents(registry);
  RegisterSampleComponents(registry);
}

}  // namespace runtime
