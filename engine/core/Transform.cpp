/*
 * Stores only local position, rotation and scale, and works out world values by walking up the
 * parents on each call, so no cached value can go stale. World setters convert through the parent
 * and write local values. The hierarchy part lets departing children leave null holes in the
 * parent's list, so code that needs true indices goes through children(), which closes them and
 * renumbers the slots.
 */
#include <engine/core/Transform.h>

#include <engine/core/GameObject.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;

// fmod keeps the sign, so -90 stays -90 and becomes 270 by the added turn. A tiny negative such as
// -0.00001 would round to 360 itself in float, which the last check turns into 0.
float Wrap360(float a) {
  float r = std::fmod(a, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f - 1e-4f) r = 0;  // keep readings inside [0, 360)
  return r;
}
}  // namespace

Quat EulerToQuat(const Vec3& d) {
  Quat qx = glm::angleAxis(d.x * kDeg, Vec3(1, 0, 0));
  Quat qy = glm::angleAxis(d.y * kDeg, Vec3(0, 1, 0));
  Quat qz = glm::angleAxis(d.z * kDeg, Vec3(0, 0, 1));
  return Normalize(qy * qx * qz);
}

Vec3 QuatToEuler(const Quat& qIn) {
  glm::mat3 m = glm::mat3_cast(Normalize(qIn));
  auto at = [&](int r, int c) { return m[c][r]; };  // glm is column-major
  // Rounding can push the element slightly past 1, for which asin would give NaN.
  float sx = std::clamp(-at(1, 2), -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(at(0, 2), at(2, 2));
    z = std::atan2(at(1, 0), at(1, 1));
  } else {  // looking straight up or down: fold z into y
    // Here y and z turn about the same axis and only their combination can be recovered: (90, 30,
    // 10) reads back as (90, 20, 0), the same rotation.
    y = std::atan2(-at(2, 0), at(0, 0));
    z = 0;
  }
  return {Wrap360(x / kDeg), Wrap360(y / kDeg), Wrap360(z / kDeg)};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  if (glm::length(forward) < kLookRotationMinLength) return Quat(1, 0, 0, 0);
  Vec3 f = Normalize(forward);
  Vec3 r = glm::cross(up, f);
  // With up parallel to forward the cross product vanishes, so another axis stands in. Forward and
  // up both (0, 1, 0) give right (-1, 0, 0) and up (0, 0, 1).
  if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, 1) == f ? Vec3(1, 0, 0) : Vec3(0, 0, 1), f);
  r = Normalize(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return Normalize(glm::quat_cast(m));
}

void Transform::SetLocalPosition(const Vec3& p) {
  localPosition_ = p;
  LocalPositionWritten();
}

void Transform::SetLocalRotation(const Quat& q) { localRotation_ = Normalize(q); }
Vec3 Transform::localEulerAngles() const { return QuatToEuler(localRotation_); }
void Transform::SetLocalEulerAngles(const Vec3& e) { localRotation_ = EulerToQuat(e); }

glm::mat4 Transform::LocalToWorld() const {
  glm::mat4 local = glm::translate(glm::mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
                    glm::scale(glm::mat4(1), localScale_);
  return parent_ ? parent_->LocalToWorld() * local : local;
}

glm::mat4 Transform::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

Vec3 Transform::position() const {
  // Only the parent's matrix matters, since a transform's own rotation and scale do not move its
  // origin.
  return parent_ ? Vec3(parent_->LocalToWorld() * glm::vec4(localPosition_, 1)) : localPosition_;
}

void Transform::SetPosition(const Vec3& p) {
  // Goes through SetLocalPosition so that the LocalPositionWritten hook runs for world writes too.
  SetLocalPosition(parent_ ? Vec3(parent_->WorldToLocal() * glm::vec4(p, 1)) : p);
}

Quat Transform::rotation() const { return parent_ ? Normalize(parent_->rotation() * localRotation_) : localRotation_; }

void Transform::SetRotation(const Quat& q) {
  localRotation_ = parent_ ? Normalize(glm::inverse(parent_->rotation()) * q) : Normalize(q);
}

Vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }
void Transform::SetEulerAngles(const Vec3& e) { SetRotation(EulerToQuat(e)); }

// Multiplies axis by axis and ignores rotations in between: under a parent scaled (2, 1, 1), a
// child turned 90 degrees about z still reports (2, 1, 1), though its own y axis is the stretched
// one.
Vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

Vec3 Transform::forward() const { return rotation() * Vec3(0, 0, 1); }
Vec3 Transform::right() const { return rotation() * Vec3(1, 0, 0); }
Vec3 Transform::up() const { return rotation() * Vec3(0, 1, 0); }

void Transform::Translate(const Vec3& delta, Space space) {
  SetPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

// Multiplying on the right turns about the transform's own axes, on the left about the world's.
void Transform::Rotate(const Vec3& euler, Space space) {
  Quat r = EulerToQuat(euler);
  if (space == Space::Self)
    localRotation_ = Normalize(localRotation_ * r);
  else
    SetRotation(r * rotation());
}

void Transform::LookAt(const Vec3& target, const Vec3& worldUp) {
  SetRotation(LookRotation(target - position(), worldUp));
}

Vec3 Transform::TransformPoint(const Vec3& p) const { return Vec3(LocalToWorld() * glm::vec4(p, 1)); }
Vec3 Transform::InverseTransformPoint(const Vec3& p) const { return Vec3(WorldToLocal() * glm::vec4(p, 1)); }
Vec3 Transform::TransformDirection(const Vec3& d) const { return rotation() * d; }
Vec3 Transform::InverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& sib = parent_->children_;
  if (slot_ < sib.size() && sib[slot_] == this) {
    // The last child can be popped without shifting any sibling's slot, so it leaves no hole.
    if (slot_ + 1 == sib.size()) {
      sib.pop_back();
    } else {
      sib[slot_] = nullptr;
      ++parent_->holes_;
    }
  }
  parent_ = nullptr;
  owner_->HierarchyChanged();
}

// Compacts in place, which works because kept never runs ahead of the element being read. From [A,
// null, C], C moves to slot 1 and the list shrinks to two.
void Transform::CloseHoles() const {
  std::size_t kept = 0;
  for (Transform* c : children_)
    if (c) {
      c->slot_ = kept;
      children_[kept++] = c;
    }
  children_.resize(kept);
  holes_ = 0;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  if (newParent && newParent->IsChildOf(this)) return;  // would make a cycle
  bool wasActive = owner_->activeInHierarchy();
  // World values depend on the old parent, so they are read before detaching.
  Vec3 p = position();
  Quat r = rotation();
  Vec3 s = lossyScale();
  DetachFromParent();
  parent_ = newParent;
  owner_->HierarchyChanged();
  if (newParent) {
    // The raw size, holes included, is the right slot here: after [A, null] it is 2, and closing
    // the holes later makes it 1.
    slot_ = newParent->children_.size();
    newParent->children_.push_back(this);
  }
  if (worldPositionStays) {
    SetPosition(p);
    SetRotation(r);
    Vec3 ps = newParent ? newParent->lossyScale() : Vec3(1);
    // Divides out the new parent's scale: world 6 under a parent of 2 becomes local 3. On an axis
    // where the parent's scale is 0 the old world value is kept, avoiding a division by zero.
    localScale_ = Vec3(ps.x != 0 ? s.x / ps.x : s.x, ps.y != 0 ? s.y / ps.y : s.y, ps.z != 0 ? s.z / ps.z : s.z);
  } else {
    ParentChanged();
  }
  // The rectangle this hangs from is another, and so may be everything below it.
  MarkLayoutDirty();
  bool nowActive = owner_->activeInHierarchy();
  if (wasActive != nowActive) owner_->PropagateActivation(nowActive);
}

void Transform::MarkLayoutDirty() {
  layoutDirty_ = true;
  // Up to the root each time, not only to the first marked ancestor: the
  // pass leaves the marks of inactive subtrees as they are.
  for (Transform* p = parent_; p; p = p->parent_) p->layoutBelow_ = true;
}

Transform* Transform::GetChild(int i) const {
  return i >= 0 && i < childCount() ? children()[static_cast<std::size_t>(i)] : nullptr;
}

// The first child with a matching name wins at each level, without backtracking to a later
// namesake if the rest of the path fails. An empty path yields this transform itself.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children())
      if (c->owner_->name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  parent_->children();  // closes the holes, which sets the slots
  return static_cast<int>(slot_);
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  parent_->children();
  auto& sib = parent_->children_;
  sib.erase(sib.begin() + static_cast<std::ptrdiff_t>(slot_));
  // Clamped after the removal, so index is the place in the final list: moving A to 2 in [A, B, C]
  // gives [B, C, A]. Negative values mean first, too large ones last.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
  for (std::size_t i = 0; i < sib.size(); ++i) sib[i]->slot_ = i;
}

bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

}  // namespace engine
