#pragma once
// After each input step, the collider under the pointer (along the main
// camera's ray, up to its far plane, default layers) gets "OnMouseEnter" when
// the pointer comes onto it and "OnMouseExit" when it leaves it, as handlers
// without an argument on the collider's own object. A collider that is
// disabled, deactivated or blocked by another counts as left.

#include <engine/core/Engine.h>
#include <engine/core/Weak.h>
#include <engine/physics/Collider.h>

namespace engine {

class MouseEvents : public FrameSystem {
 public:
  explicit MouseEvents(Engine& engine) : engine_(engine) {}
  static void Install(Engine& engine);
  void AfterInput() override;
  Collider* hovered() const { return hovered_.get(); }

 private:
  void Deliver(GameObject& object, const char* method);
  Engine& engine_;
  Weak<Collider> hovered_;
};

}  // namespace engine
