#include <runtime/camera/CameraController.h>
#include <runtime/camera/HotspotPopUpWindow.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterCameraComponents(engine::ComponentRegistry& registry) {
  registry.Register<CameraController>();
  registry.Register<HotspotPopUpWindow>();
}

}  // namespace runtime
