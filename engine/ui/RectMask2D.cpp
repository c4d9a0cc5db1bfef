/*
 * Finds the part of the screen that masks leave visible for an object, walking from it up to the
 * root and narrowing one rectangle at each enabled mask.
 */
#include <engine/ui/RectMask2D.h>

#include <engine/core/GameObject.h>

#include <algorithm>

namespace engine {

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  // For x spans 0 to 10 and 15 to 25 the difference is 10 - 15 = -5, which becomes a width of 0.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

std::optional<Rect> ClipRectOf(const GameObject& object) {
  std::optional<Rect> clip;
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    const auto* mask = t->gameObject().GetComponent<RectMask2D>();
    const RectTransform* rt = t->AsRect();
    if (!mask || !mask->enabled() || !rt) continue;
    const Rect r = rt->WorldRect();
    clip = clip ? Intersect(*clip, r) : r;
  }
  return clip;
}

}  // namespace engine
