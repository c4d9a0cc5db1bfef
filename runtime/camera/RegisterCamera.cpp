#include <runtime/camera/CameraController.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterCameraComponents(engine::ComponentRegistry& registry) {
  registry.Register<CameraController>();
}

}  // namespace runtime
