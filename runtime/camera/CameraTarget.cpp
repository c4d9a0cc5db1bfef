/*
 * Keeps an object upright while it faces the main camera, and lets named handlers set its world
 * coordinates singly. The turn is recomputed from both current positions in each Update, so a move
 * by a handler is answered at the next one.
 */
#include <runtime/camera/CameraTarget.h>

#include <engine/core/Engine.h>
#include <engine/render/Camera.h>

namespace runtime {

namespace {
constexpr float kTurnFactor = 5;  // clamped to 1: the turn is taken at once
}

void CameraTarget::Update() {
  engine::Camera* camera = engine::Camera::Main(engine());
  if (!missing_.Check(*this, camera != nullptr, "main camera", "it cannot face it")) return;
  engine::Vec3 d = camera->transform().position() - transform().position();
  // Dropping the height leaves a pure turn about the vertical: an offset of (3, 2, 4) becomes (3,
  // 0, 4).
  d.y = 0;
  transform().SetRotation(engine::Slerp(transform().rotation(), engine::LookRotation(d), kTurnFactor));
}

void CameraTarget::VR_model_Position_X(float x) {
  // Read back first, so the other two coordinates survive the write.
  engine::Vec3 p = transform().position();
  transform().SetPosition({x, p.y, p.z});
}

void CameraTarget::VR_model_Position_Y(float y) {
  engine::Vec3 p = transform().position();
  transform().SetPosition({p.x, y, p.z});
}

void CameraTarget::VR_model_Position_Z(float z) {
  engine::Vec3 p = transform().position();
  transform().SetPosition({p.x, p.y, z});
}

void CameraTarget::Bind(engine::Handlers<CameraTarget>& h) {
  h.Add("VR_model_Position_X", &CameraTarget::VR_model_Position_X);
  h.Add("VR_model_Position_Y", &CameraTarget::VR_model_Position_Y);
  h.Add("VR_model_Position_Z", &CameraTarget::VR_model_Position_Z);
}

}  // namespace runtime
