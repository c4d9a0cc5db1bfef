#pragma once
// The UI event system as a scene component, for code that keeps a reference
// to it. The work is the engine's pointer dispatcher, which runs whether or
// not a scene has one of these.

#include <engine/core/Component.h>
#include <engine/input/PointerEvents.h>

#include <vector>

namespace engine {

class EventSystem : public Component {
  VSTUDIO_COMPONENT(EventSystem)
 public:
  bool IsPointerOverGameObject(int pointerId = -1) const;  // -1 the mouse, else a finger id
  // The graphics under data.position on every canvas, front-most first.
  void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const;
  GameObject* currentSelectedGameObject() const;
  void SetSelectedGameObject(GameObject* object);
};

}  // namespace engine
