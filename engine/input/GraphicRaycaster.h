#pragma once
// Finds the raycast-target graphics under a screen point on the overlay
// canvases, front-most first: a canvas with a higher sorting order is in
// front; inside a canvas a graphic drawn later (a later sibling, a child after
// its parent) is in front. Only active objects with enabled graphics count.

#include <engine/core/Component.h>
#include <engine/input/PointerEvents.h>

#include <vector>

namespace engine {

class Engine;

// Every canvas of the loaded scenes (later scenes in front on equal sorting orders).
std::vector<RaycastResult> RaycastGraphics(Engine& engine, Vec2 screenPoint);

// The ray caster of one canvas, for code that asks about that canvas alone.
// The pointer dispatcher does not need one: it casts over every canvas.
class GraphicRaycaster : public Component {
  VSTUDIO_COMPONENT(GraphicRaycaster)
 public:
  // Appends the hits of this object's canvas at data.position, front-most first.
  void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) const;
};

}  // namespace engine
