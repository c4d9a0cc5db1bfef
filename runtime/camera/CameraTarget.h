#pragma once
// On the follow camera's target: turns it every frame to face the main
// camera on the ground plane, and moves it one world coordinate at a time.

#include <runtime/camera/SceneRefs.h>

#include <engine/core/Component.h>

namespace runtime {

class CameraTarget : public engine::Component {
  VSTUDIO_COMPONENT(CameraTarget)
 public:
  static void Bind(engine::Handlers<CameraTarget>& h);
  void Update() override;

  void VR_model_Position_X(float x);
  void VR_model_Position_Y(float y);
  void VR_model_Position_Z(float z);

 private:
  MissingReferences missing_;
};

}  // namespace runtime
