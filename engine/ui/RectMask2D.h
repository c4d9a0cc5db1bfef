#pragma once
// Clips what lies below it on a canvas to its own rectangle: what is drawn
// there shows only inside it, and only the part inside takes touches. Nested
// masks leave the overlap of all of them. It needs no graphic of its own, so
// an empty area can clip the pictures that pass through it.

#include <engine/core/Component.h>
#include <engine/core/RectTransform.h>

#include <optional>

namespace engine {

class RectMask2D : public Component {
  VSTUDIO_COMPONENT(RectMask2D)
};

// The screen rectangle left visible by the enabled masks on `object` and its
// ancestors; nullopt when none clips it. A mask on an object without a
// rectangle clips nothing.
[[nodiscard]] std::optional<Rect> ClipRectOf(const GameObject& object);

// The overlap of two rectangles; zero-sized at the nearer corner when apart.
[[nodiscard]] Rect Intersect(const Rect& a, const Rect& b);

}  // namespace engine
