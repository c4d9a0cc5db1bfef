#pragma once
// The joystick knob, a UI element whose parent is the joystick base. A drag
// pulls the knob toward the pointer up to `maxRadius` pixels from the base;
// the end of the drag puts it back. Its displacement is the stick's axes.

#include <runtime/camera/SceneRefs.h>

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/input/PointerEvents.h>

namespace runtime {

class EasyTouchMove : public engine::Component, public engine::DragHandler, public engine::EndDragHandler {
  VSTUDIO_COMPONENT(EasyTouchMove)
 public:
  void Fields(engine::FieldVisitor& f) override { f("maxRadius", maxRadius); }
  void Start() override;
  void Update() override;
  void OnDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;

  float Horizontal() const { return horizontal; }
  float Vertical() const { return vertical; }

  float maxRadius = 100;  // screen pixels

 private:
  engine::Vec2 restPosition{0, 0};  // the base's position: the knob's rest point
  float horizontal = 0;
  float vertical = 0;
  MissingReferences missing_;
};

}  // namespace runtime
