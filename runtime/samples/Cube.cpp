#include <runtime/samples/Cube.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/render/Camera.h>

namespace runtime {

void Cube::Bind(engine::Handlers<Cube>& h) {
  h.Add("OnMouseEnter", &Cube::OnMouseEnter);
  h.Add("OnMouseExit", &Cube::OnMouseExit);
}

void Cube::OnGUI() {
  if (!mouseIn) return;
  style.fontSize = 30;
  style.textColor = engine::Color(1, 0, 0, 1);
  style.alignment = engine::TextAnchor::MiddleCenter;
  const engine::Camera* camera = engine::Camera::Main(engine());
  if (!camera) return;
  const engine::Vec3 s = camera->WorldToScreenPoint(transform().position());
  // Behind the camera the projection mirrors through the centre: no label.
  if (s.z < 0) return;
  // The projected y (up from the bottom) is used as the GUI's y (down from the top).
  engine().System<engine::Gui>().Label({s.x, s.y + 50, 100, 50}, "This is a Cube\xEF\xBC\x81", style);
}

}  // namespace runtime
