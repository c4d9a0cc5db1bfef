#pragma once
// The transform of a UI element: anchors (fractions of the parent's
// rectangle), pivot (fractions of its own size), size and anchored position.
// The anchored position and the local position are two readings of one
// place: writing either (directly, through the world position, Translate or a
// new parent) updates the other at once, so the layout pass never undoes a move.
// A rectangle without a rectangle above it is anchored at its parent's origin.

#include <engine/core/Transform.h>

namespace engine {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the minimum corner
  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width / 2, y + height / 2}; }
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

class RectTransform : public Transform {
 public:
  using Transform::Transform;
  RectTransform* AsRect() override { return this; }
  const RectTransform* AsRect() const override { return this; }

  const Vec2& anchorMin() const { return anchorMin_; }
  const Vec2& anchorMax() const { return anchorMax_; }
  const Vec2& pivot() const { return pivot_; }
  const Vec2& sizeDelta() const { return sizeDelta_; }
  const Vec2& anchoredPosition() const { return anchoredPosition_; }
  // Changes of the rectangle move the children anchored to it at once.
  void SetAnchorMin(Vec2 v) { Change(anchorMin_, v); }
  void SetAnchorMax(Vec2 v) { Change(anchorMax_, v); }
  void SetPivot(Vec2 v) { Change(pivot_, v); }  // keeps the anchored position
  void SetSizeDelta(Vec2 v) { Change(sizeDelta_, v); }
  void SetAnchoredPosition(Vec2 v) {
    anchoredPosition_ = v;
    Apply();
  }
  void SetSizeWithCurrentAnchors(bool horizontal, float size);

  Rect rect() const;        // in its own local space, around the pivot
  Rect ParentRect() const;  // the parent's rect; for a root, the root size below
  Rect WorldRect() const;   // corners in world space (screen pixels on an overlay canvas); ignores rotation

  // A rectangle with no rectangle above it (a canvas root) takes this size.
  void SetRootSize(Vec2 size) { Change(rootSize_, size); }

  // Recomputes the local position from the anchors; the layout pass calls it
  // top-down each frame so that changes of a parent's size reach its children.
  void Apply();

  // The point of the parent's local space the anchored position counts from.
  Vec2 AnchorReference() const;

 protected:
  void LocalPositionWritten() override;
  void ParentChanged() override { Apply(); }

 private:
  void Change(Vec2& field, Vec2 v);
  void ApplyTree();

  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 sizeDelta_{100, 100};
  Vec2 anchoredPosition_{0, 0};
  Vec2 rootSize_{0, 0};
};

}  // namespace engine
