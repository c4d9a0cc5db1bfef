#pragma once
// Turns the frame's touches and mouse into UI events, right after the input
// step: press, release and click, begin-drag, drag and end-drag, selection,
// and typed text for the selected object. While any finger touches the
// screen the touches drive it, one pointer per finger; otherwise the mouse's
// left button does, as pointer -1.

#include <engine/core/Engine.h>
#include <engine/input/PointerEvents.h>

#include <map>

namespace engine {

class PointerDispatcher : public FrameSystem {
 public:
  explicit PointerDispatcher(Engine& engine) : engine_(engine) {}
  static void Install(Engine& engine);

  // Whether the pointer (-1 the mouse, else a finger id) was over a raycast
  // target at this frame's input step; false for a finger not on the screen.
  bool IsPointerOverGameObject(int pointerId = -1) const;
  const PointerEventData* PointerData(int pointerId) const;  // nullptr when unknown
  // Whether a pointer that went down on `object` is still held (a button's pressed look).
  bool IsPressing(const GameObject& object) const;

  GameObject* selected() const { return selected_.get(); }
  // Deselects the old object and selects the new one (nullptr: none).
  void SetSelected(GameObject* object);

  float dragThreshold = 10;  // pixels a press must move before it becomes a drag

  void AfterInput() override;

 private:
  void Move(PointerEventData& p, Vec2 position, Vec2 delta);
  void Press(PointerEventData& p);
  void Release(PointerEventData& p, bool canceled);
  void Drag(PointerEventData& p);
  void TypeText();

  Engine& engine_;
  PointerEventData mouse_;
  bool mouseKnown_ = false;  // after the first input step with a mouse
  std::map<int, PointerEventData> fingers_;
  Weak<GameObject> selected_;
  bool selecting_ = false;
};

}  // namespace engine
