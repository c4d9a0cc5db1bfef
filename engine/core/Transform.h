#pragma once
// Position, rotation and scale relative to the parent, and the hierarchy.
// Euler angles are degrees, applied z first, then x, then y (q = qy * qx * qz).

#include <engine/core/Types.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

class RectTransform;

enum class Space { Self, World };

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  virtual ~Transform() = default;
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }
  // The rectangle this is, or nullptr: a dynamic_cast without the search,
  // for the layout that asks it of every object every frame.
  virtual RectTransform* AsRect() { return nullptr; }
  virtual const RectTransform* AsRect() const { return nullptr; }

  // Local values, relative to the parent.
  const Vec3& localPosition() const { return localPosition_; }
  void SetLocalPosition(const Vec3& p);
  const Quat& localRotation() const { return localRotation_; }
  void SetLocalRotation(const Quat& q);
  Vec3 localEulerAngles() const;
  void SetLocalEulerAngles(const Vec3& e);
  const Vec3& localScale() const { return localScale_; }
  void SetLocalScale(const Vec3& s) { localScale_ = s; }

  // World values.
  Vec3 position() const;
  void SetPosition(const Vec3& p);
  Quat rotation() const;
  void SetRotation(const Quat& q);
  Vec3 eulerAngles() const;
  void SetEulerAngles(const Vec3& e);
  Vec3 lossyScale() const;

  Vec3 forward() const;
  Vec3 right() const;
  Vec3 up() const;

  void Translate(const Vec3& delta, Space space = Space::Self);
  void Rotate(const Vec3& euler, Space space = Space::Self);
  void LookAt(const Vec3& worldTarget, const Vec3& worldUp = Vec3(0, 1, 0));

  glm::mat4 LocalToWorld() const;
  glm::mat4 WorldToLocal() const;
  Vec3 TransformPoint(const Vec3& p) const;
  Vec3 InverseTransformPoint(const Vec3& p) const;
  Vec3 TransformDirection(const Vec3& d) const;
  Vec3 InverseTransformDirection(const Vec3& d) const;

  // Hierarchy.
  Transform* parent() const { return parent_; }
  // With worldPositionStays the world position, rotation and scale are kept.
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  const std::vector<Transform*>& children() const {
    if (holes_ > 0) CloseHoles();
    return children_;
  }
  int childCount() const { return static_cast<int>(children_.size() - holes_); }
  Transform* GetChild(int i) const;
  Transform* Find(std::string_view path) const;  // "a/b" among descendants, inactive ones too
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  bool IsChildOf(const Transform* other) const;  // true for itself too
  Transform* root();

  // The UI layout pass lays out only what changed: a transform marked here
  // needs its whole subtree laid out again, and every transform above it
  // knows that something below does. New transforms start marked.
  void MarkLayoutDirty();
  bool layoutDirty() const { return layoutDirty_; }
  bool layoutBelow() const { return layoutBelow_; }
  void ClearLayoutMarks() { layoutDirty_ = layoutBelow_ = false; }

 protected:
  // Every write of the local position ends here, so that a subclass holding
  // values derived from it (a UI rectangle's anchored position) keeps them in step.
  virtual void LocalPositionWritten() {}
  // The parent changed without keeping the world values.
  virtual void ParentChanged() {}
  void WriteLocalPositionRaw(const Vec3& p) { localPosition_ = p; }

 private:
  friend class GameObject;
  friend class Engine;
  void DetachFromParent();
  void CloseHoles() const;

  GameObject* owner_;
  Transform* parent_ = nullptr;
  // A child that leaves leaves a hole (nullptr), closed at the next reading,
  // so that many siblings destroyed together go in linear time. slot_ is
  // this transform's index in its parent's list.
  mutable std::vector<Transform*> children_;
  mutable std::size_t holes_ = 0;
  std::size_t slot_ = 0;
  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};
  bool layoutDirty_ = true;
  bool layoutBelow_ = false;
};

// Euler helpers of the engine's convention.
Quat EulerToQuat(const Vec3& degrees);
Vec3 QuatToEuler(const Quat& q);  // each angle in [0, 360)
// Shorter directions have no heading: the look rotation gives the identity.
inline constexpr float kLookRotationMinLength = 1e-6f;
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

}  // namespace engine
