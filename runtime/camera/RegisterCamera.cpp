#include <runtime/camera/CameraController.h>
#include <runtime/camera/ChangeLightColor.h>
#include <runtime/camera/FireFirework.h>
#include <runtime/camera/HotspotPopUpWindow.h>
#include <runtime/camera/LightRotate.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

void RegisterCameraComponents(engine::ComponentRegistry& registry) {
  registry.Register<CameraController>();
  registry.Register<HotspotPopUpWindow>();
  registry.Register<FireFirework>();
  registry.Register<ChangeLightColor>();
  registry.Register<LightRotate>();
}

}  // namespace runtime
