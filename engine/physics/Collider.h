#pragma once
// Colliders for ray casts: a box and a sphere, each with a centre in the
// object's local space. A collider takes part while it is enabled and its
// object is active in the hierarchy.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/Types.h>
#include <engine/snapshot/SnapshotSource.h>

#include <optional>

namespace engine {

class Collider;

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 0, 0};  // unit, world space, facing the ray's origin side
  float distance = 0;    // from the ray's origin, world units
  GameObject& gameObject() const;
  Transform& transform() const;
};

class Collider : public Component, public SnapshotSource {
 public:
  void Fields(FieldVisitor& f) override;
  const char* SnapshotGroup() const override { return "colliders"; }
  Vec3 center{0, 0, 0};
  void OnEnable() override;
  void OnDisable() override;
  // Where the ray first enters the shape within maxDistance. A ray that
  // starts inside the shape does not hit it.
  virtual std::optional<RaycastHit> Intersect(const Ray& ray, float maxDistance) = 0;
};

// A box of `size` around `center`, turned and scaled (also non-uniformly) with its object.
class BoxCollider : public Collider {
  VSTUDIO_COMPONENT(BoxCollider)
 public:
  void Fields(FieldVisitor& f) override;
  Vec3 size{1, 1, 1};
  void WriteSnapshot(SnapshotWriter& w) const override;
  std::optional<RaycastHit> Intersect(const Ray& ray, float maxDistance) override;
};

// A sphere stays a sphere: its radius scales by the largest axis of the object's scale.
class SphereCollider : public Collider {
  VSTUDIO_COMPONENT(SphereCollider)
 public:
  void Fields(FieldVisitor& f) override;
  float radius = 0.5f;
  void WriteSnapshot(SnapshotWriter& w) const override;
  std::optional<RaycastHit> Intersect(const Ray& ray, float maxDistance) override;
};

}  // namespace engine
