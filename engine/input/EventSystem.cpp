#include <engine/input/EventSystem.h>

#include <engine/input/GraphicRaycaster.h>
#include <engine/input/PointerDispatcher.h>

namespace engine {

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  return PointerDispatcher::Of(engine()).IsPointerOverGameObject(pointerId);
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  for (auto& r : RaycastGraphics(engine(), data.position)) results.push_back(std::move(r));
}

GameObject* EventSystem::currentSelectedGameObject() const { return PointerDispatcher::Of(engine()).selected(); }

void EventSystem::SetSelectedGameObject(GameObject* object) { PointerDispatcher::Of(engine()).SetSelected(object); }

}  // namespace engine
