/*
 * Tests rays against boxes and spheres and writes both shapes to snapshots. Enabling a collider
 * enters it in the PhysicsSystem list and disabling takes it out; Physics::Raycast goes through
 * that list and calls Intersect. Both tests treat the ray parameter as a world distance, which
 * holds only for a ray direction of unit length.
 */
#include <engine/physics/Collider.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/physics/PhysicsSystem.h>
#include <engine/snapshot/SnapshotWriter.h>

#include <algorithm>
#include <cmath>

namespace engine {

GameObject& RaycastHit::gameObject() const { return collider->gameObject(); }
Transform& RaycastHit::transform() const { return collider->transform(); }

void Collider::Fields(FieldVisitor& f) { f("center", center); }

void Collider::OnEnable() { engine().System<PhysicsSystem>().Add(this); }

void Collider::OnDisable() { engine().System<PhysicsSystem>().Remove(this); }

void BoxCollider::Fields(FieldVisitor& f) {
  Collider::Fields(f);
  f("size", size);
}

void SphereCollider::Fields(FieldVisitor& f) {
  Collider::Fields(f);
  f("radius", radius);
}

std::optional<RaycastHit> BoxCollider::Intersect(const Ray& ray, float maxDistance) {
  // Slab test in the object's own space. The local direction is the world
  // direction carried through the inverse matrix, unnormalised, so that the
  // ray parameter stays the world distance.
  glm::mat4 toWorld = transform().LocalToWorld();
  // A uniform scale of 0.00005 gives a determinant of about 1.25e-13 and ends here, before the
  // matrix is inverted.
  if (std::abs(glm::determinant(toWorld)) < 1e-12f) return std::nullopt;  // flattened to nothing
  glm::mat4 toLocal = glm::inverse(toWorld);
  Vec3 o = Vec3(toLocal * Vec4(ray.origin, 1));
  Vec3 d = Vec3(toLocal * Vec4(ray.direction, 0));
  // The abs keeps lo <= hi when size has a negative component; the parallel test below relies on
  // that order.
  Vec3 half = glm::abs(size) / 2.0f;
  Vec3 lo = center - half, hi = center + half;
  float tNear = -INFINITY, tFar = INFINITY;
  int axis = -1;
  float sign = 0;
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of faces: the ray either runs between them all along or misses, and
    // d[i] is too small to divide by.
    if (std::abs(d[i]) < 1e-12f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return std::nullopt;
      continue;
    }
    float t1 = (lo[i] - o[i]) / d[i], t2 = (hi[i] - o[i]) / d[i];
    float enterSign = -1;  // entering through the low face
    if (t1 > t2) {
      std::swap(t1, t2);
      enterSign = 1;
    }
    // The last slab entered gives the hit face. An unturned unit box at the origin and a ray from
    // (0, 0, -5) along +z give t1 = 4.5 and t2 = 5.5 on z, so the distance is 4.5 and the local
    // normal (0, 0, -1).
    if (t1 > tNear) {
      tNear = t1;
      axis = i;
      sign = enterSign;
    }
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return std::nullopt;
  }
  if (axis < 0 || tNear < 0 || tNear > maxDistance) return std::nullopt;  // inside, behind or too far
  Vec3 localNormal(0);
  localNormal[axis] = sign;
  // Normals go through the inverse transpose; under non-uniform scale the plain matrix would tilt
  // them off the face.
  glm::mat3 normalMatrix = glm::transpose(glm::mat3(toLocal));
  RaycastHit hit;
  hit.collider = this;
  hit.distance = tNear;
  hit.point = ray.GetPoint(tNear);
  hit.normal = Normalize(normalMatrix * localNormal);
  return hit;
}

std::optional<RaycastHit> SphereCollider::Intersect(const Ray& ray, float maxDistance) {
  Vec3 s = glm::abs(transform().lossyScale());
  float r = std::abs(radius) * std::max({s.x, s.y, s.z});
  Vec3 c = transform().TransformPoint(center);
  Vec3 oc = ray.origin - c;
  float b = glm::dot(oc, ray.direction);
  float cc = glm::dot(oc, oc) - r * r;
  if (cc <= 0) return std::nullopt;  // starts inside (or on) the sphere
  float disc = b * b - cc;
  if (disc < 0) return std::nullopt;
  // The nearer root: with the centre 5 ahead and r = 1, b = -5, cc = 24, disc = 1 and t = 4. The
  // origin is outside by now, so a negative t means the sphere lies behind.
  float t = -b - std::sqrt(disc);
  if (t < 0 || t > maxDistance) return std::nullopt;
  RaycastHit hit;
  hit.collider = this;
  hit.distance = t;
  hit.point = ray.GetPoint(t);
  hit.normal = Normalize(hit.point - c);
  return hit;
}

void BoxCollider::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("shape", "box");
  w.Field("center", center);
  w.Field("size", size);
  // The eight corners in world space: the box may be turned, scaled and sheared.
  w.BeginArray("corners");
  const Transform& t = transform();
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i choose the side on x, y and z: i = 5 gives (+, -, +).
    Vec3 local = center + size * Vec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    w.Value(t.TransformPoint(local));
  }
  w.EndArray();
}

void SphereCollider::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("shape", "sphere");
  w.Field("center", center);
  w.Field("radius", radius);
  const Transform& t = transform();
  Vec3 s = glm::abs(t.lossyScale());
  w.Field("worldCenter", t.TransformPoint(center));
  w.Field("worldRadius", radius * std::max({s.x, s.y, s.z}));
}

}  // namespace engine
