#include <runtime/camera/PlayerControl.h>

#include <engine/core/Engine.h>

#include <algorithm>

namespace runtime {

namespace {
constexpr float kTurnRate = 10;  // of the interpolation factor, per second
constexpr float kSpeed = 3;      // units per second
}  // namespace

void PlayerControl::Fields(engine::FieldVisitor& f) {
  f.Reference("touch", EasyTouchMove::kTypeName, [this](engine::GameObject* o) {
    touch = o->GetComponent<EasyTouchMove>();
    return touch.get() != nullptr;
  });
}

void PlayerControl::Update() {
  if (!missing_.Check(*this, touch.get() != nullptr, "joystick (touch)", "the player stands still")) return;
  engine::Vec3 direction(touch->Horizontal(), 0, touch->Vertical());
  // Below the length at which a look rotation has no heading, the stick
  // counts as centred: the player neither snaps round nor walks blind.
  if (glm::length(direction) < engine::kLookRotationMinLength) return;
  float dt = static_cast<float>(engine().time().deltaTime);
  transform().SetRotation(
      engine::Lerp(transform().rotation(), engine::LookRotation(direction), std::clamp(dt * kTurnRate, 0.0f, 1.0f)));
  transform().Translate({0, 0, kSpeed * dt}, engine::Space::Self);
}

}  // namespace runtime
