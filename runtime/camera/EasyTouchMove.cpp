/*
 * Turns pointer drags into a limited knob offset and publishes that offset as two axes. Start must
 * have stored the base's position before a drag is measured; Update then copies the knob's local
 * position, whoever moved it.
 */
#include <runtime/camera/EasyTouchMove.h>

#include <engine/core/Transform.h>

#include <algorithm>

namespace runtime {

void EasyTouchMove::Start() {
  engine::Transform* base = transform().parent();
  if (!missing_.Check(*this, base != nullptr, "parent (the joystick base)", "the knob rests where it is")) return;
  engine::Vec3 p = base->position();
  restPosition = {p.x, p.y};
}

void EasyTouchMove::Update() {
  horizontal = transform().localPosition().x;
  vertical = transform().localPosition().y;
}

void EasyTouchMove::OnDrag(engine::PointerEventData& data) {
  engine::Vec2 v = data.position - restPosition;
  // With maxRadius 100, a pull of (300, 400) has length 500 and direction (0.6, 0.8), so the knob
  // stops at (60, 80).
  float length = glm::length(v);
  engine::Vec2 direction = length > 0 ? v / length : engine::Vec2(0, 0);  // onto the base: no direction
  // A negative maxRadius counts as 0, which keeps the clamp bounds in order.
  float len = std::clamp(length, 0.0f, std::max(0.0f, maxRadius));
  transform().SetPosition({restPosition.x + len * direction.x, restPosition.y + len * direction.y, 0});
}

void EasyTouchMove::OnEndDrag(engine::PointerEventData&) {
  transform().SetPosition({restPosition.x, restPosition.y, 0});
  // The local zero has the last word, so both axes read 0 at the next Update.
  transform().SetLocalPosition({0, 0, 0});
}

}  // namespace runtime
