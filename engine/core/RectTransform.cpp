/*
 * Turns anchors, pivot and size into a rectangle and a local position, and back. A size is worked
 * out on demand: rect() asks ParentRect(), which asks the parent's rect(), and so on up to a root.
 * A changed field goes through Change, which re-places this rectangle and the unbroken chain of
 * rectangles below it.
 */
#include <engine/core/RectTransform.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
const RectTransform* RectParent(const Transform& t) { return t.parent() ? t.parent()->AsRect() : nullptr; }
}  // namespace

Rect RectTransform::ParentRect() const {
  if (const RectTransform* p = RectParent(*this)) return p->rect();
  // A root rectangle: centred on its own position.
  return {-rootSize_.x / 2, -rootSize_.y / 2, rootSize_.x, rootSize_.y};
}

// Anchors 0 to 1 under a parent 800 wide with a sizeDelta of -20 give a width of 780; with pivot
// 0.5, x is -390.
Rect RectTransform::rect() const {
  bool root = !RectParent(*this);
  Vec2 size = root ? (rootSize_ != Vec2(0) ? rootSize_ : sizeDelta_)
                   : (anchorMax_ - anchorMin_) * ParentRect().size() + sizeDelta_;
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vec2 RectTransform::AnchorReference() const {
  if (!RectParent(*this)) return {0, 0};
  Rect pr = ParentRect();
  return pr.min() + pr.size() * (anchorMin_ + (anchorMax_ - anchorMin_) * pivot_);
}

void RectTransform::Apply() {
  Vec2 p = AnchorReference() + anchoredPosition_;
  WriteLocalPositionRaw(Vec3(p.x, p.y, localPosition().z));
}

// The inverse of Apply: solves the same sum for the anchored position.
void RectTransform::LocalPositionWritten() { anchoredPosition_ = Vec2(localPosition()) - AnchorReference(); }

void RectTransform::Change(Vec2& field, Vec2 v) {
  if (field == v) return;
  field = v;
  ApplyTree();
  MarkLayoutDirty();  // fitters below may depend on this size
}

void RectTransform::ApplyTree() {
  Apply();
  for (Transform* c : children())
    if (auto* r = c->AsRect()) r->ApplyTree();
}

// Solves rect() for sizeDelta: a width of 300 between anchors 0 and 1 of a parent 800 wide stores
// -500.
void RectTransform::SetSizeWithCurrentAnchors(bool horizontal, float size) {
  Vec2 parentSize = ParentRect().size();
  const Vec2 was = sizeDelta_;
  if (horizontal)
    sizeDelta_.x = size - (anchorMax_.x - anchorMin_.x) * parentSize.x;
  else
    sizeDelta_.y = size - (anchorMax_.y - anchorMin_.y) * parentSize.y;
  ApplyTree();
  if (sizeDelta_ != was) MarkLayoutDirty();
}

Rect RectTransform::WorldRect() const {
  Rect r = rect();
  Vec3 a = TransformPoint(Vec3(r.x, r.y, 0));
  Vec3 b = TransformPoint(Vec3(r.x + r.width, r.y + r.height, 0));
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

}  // namespace engine
