#include <engine/physics/MouseEvents.h>

#include <engine/physics/Physics.h>
#include <engine/render/Camera.h>

#include <vector>

namespace engine {

void MouseEvents::Install(Engine& engine) { engine.AddSystem(std::make_shared<MouseEvents>(engine)); }

void MouseEvents::AfterInput() {
  if (!engine_.input().mousePresent()) return;  // nothing under a pointer that is not there
  Collider* now = nullptr;
  // No collider, no hit: the camera lookup and the cast are skipped.
  Camera* cam = Physics::AnyCollider(engine_) ? Camera::Main(engine_) : nullptr;
  if (cam) {
    Ray ray = cam->ScreenPointToRay(engine_.input().mousePosition());
    if (auto hit = Physics::Raycast(engine_, ray, cam->farClipPlane)) now = hit->collider;
  }
  Collider* before = hovered_.get();
  if (now == before) return;
  hovered_ = now;
  if (before) Deliver(before->gameObject(), "OnMouseExit");
  if (now && !now->IsDestroyed()) Deliver(now->gameObject(), "OnMouseEnter");
}

void MouseEvents::Deliver(GameObject& object, const char* method) {
  // Weak: a handler may destroy its neighbours (or itself) at once.
  std::vector<Weak<Component>> receivers;
  for (auto& c : object.components()) receivers.emplace_back(c.get());
  for (auto& w : receivers) {
    Component* c = w.get();
    if (!c) continue;
    if (const HandlerEntry* h = c->HandlerTableOf().Find(method); h && h->param == ArgKind::None)
      engine_.CallHandler(*c, *h, {});
  }
}

}  // namespace engine
