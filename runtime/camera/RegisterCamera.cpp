/*
 * Hands the component types of this folder to the engine's registry, in one call that keeps no
 * state of its own.
 */
#include <runtime/camera/CameraController.h>
#include <runtime/camera/CameraTarget.h>
#include <runtime/camera/ChangeLightColor.h>
#include <runtime/camera/EasyTouchMove.h>
#include <runtime/camera/FireFirework.h>
#include <runtime/camera/FollowCamera.h>
#include <runtime/camera/HotspotPopUpWindow.h>
#include <runtime/camera/LightRotate.h>
#include <runtime/camera/PlayerControl.h>
#include <runtime/camera/PresenterMouth.h>

#include <engine/core/ComponentRegistry.h>

namespace runtime {

// Each type is passed as a template argument alone, so its full definition must be included above;
// a new component needs both the include and a line here.
void RegisterCameraComponents(engine::ComponentRegistry& registry) {
  registry.Register<CameraController>();
  registry.Register<HotspotPopUpWindow>();
  registry.Register<FireFirework>();
  registry.Register<ChangeLightColor>();
  registry.Register<LightRotate>();
  registry.Register<FollowCamera>();
  registry.Register<CameraTarget>();
  registry.Register<EasyTouchMove>();
  registry.Register<PlayerControl>();
  registry.Register<PresenterMouth>();
}

}  // namespace runtime
