/*
 * Forwards hover and selection calls to the engine's PointerDispatcher, so the components of one
 * engine share a single selection, while RaycastAll casts afresh on each call.
 */
#include <engine/input/EventSystem.h>

#include <engine/input/GraphicRaycaster.h>
#include <engine/input/PointerDispatcher.h>

namespace engine {

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  return engine().System<PointerDispatcher>().IsPointerOverGameObject(pointerId);
}

// Appends without clearing, so a reused vector keeps its old hits in front.
void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  for (auto& r : RaycastGraphics(engine(), data.position)) results.push_back(std::move(r));
}

GameObject* EventSystem::currentSelectedGameObject() const { return engine().System<PointerDispatcher>().selected(); }

void EventSystem::SetSelectedGameObject(GameObject* object) {
  engine().System<PointerDispatcher>().SetSelected(object);
}

}  // namespace engine
