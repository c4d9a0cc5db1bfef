#pragma once
// The object the joystick steers: it turns toward the stick's direction on
// the ground plane (screen x to world x, screen y to world z) and walks
// forward at 3 units a second while the stick is off centre.

#include <runtime/camera/EasyTouchMove.h>
#include <runtime/camera/SceneRefs.h>

#include <engine/core/Component.h>
#include <engine/core/Fields.h>

namespace runtime {

class PlayerControl : public engine::Component {
  VSTUDIO_COMPONENT(PlayerControl)
 public:
  void Fields(engine::FieldVisitor& f) override;
  void Update() override;

  engine::Weak<EasyTouchMove> touch;  // the joystick knob

 private:
  MissingReferences missing_;
};

}  // namespace runtime
