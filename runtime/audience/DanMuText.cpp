/*
 * Moves a line toward the point Begin fixed, reading the controller's speed anew each frame, so a
 * changed speed also reaches lines already on their way.
 */
#include <runtime/audience/DanMuText.h>

#include <runtime/audience/Comment.h>

#include <engine/core/Engine.h>

#include <glm/geometric.hpp>

namespace runtime {

void DanMuText::Begin(Comment& controller) {
  controller_ = &controller;
  const engine::Vec3 at = transform().localPosition();
  position = {-600, at.y, at.z};
}

void DanMuText::Update() {
  Comment* controller = controller_.get();
  // A line without a live controller stays where it is.
  if (!controller) return;
  speed = controller->GetMoveSpeed();
  engine::Transform& t = transform();
  const engine::Vec3 next =
      engine::MoveTowards(t.localPosition(), position, static_cast<float>(speed * engine().time().deltaTime));
  t.SetLocalPosition(next);
  if (glm::distance(next, position) < 0.01f) controller->RemoveMsgTextList(&gameObject());
}

}  // namespace runtime
