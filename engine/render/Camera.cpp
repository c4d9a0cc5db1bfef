/*
 * Converts between world space and screen pixels for a perspective view and builds rays through
 * screen points. Both directions pass through camera-local space and a -1 to 1 range across the
 * screen, scaled by the tangent of half the vertical field of view, so a change to one must be
 * mirrored in the other.
 */
#include <engine/render/Camera.h>

#include <engine/core/Engine.h>
#include <engine/snapshot/SnapshotWriter.h>

#include <cmath>

namespace engine {

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;
}

void Camera::Fields(FieldVisitor& f) {
  f("fieldOfView", fieldOfView);
  f("nearClipPlane", nearClipPlane);
  f("farClipPlane", farClipPlane);
  f("depth", depth);
  f("backgroundColor", backgroundColor);
}

Camera* Camera::Main(const Engine& engine) {
  for (GameObject* o : engine.FindGameObjectsWithTag("MainCamera"))
    for (Camera* c : o->GetComponents<Camera>())
      if (c->enabled()) return c;
  return nullptr;
}

int Camera::pixelWidth() const { return engine().screenWidth(); }
int Camera::pixelHeight() const { return engine().screenHeight(); }

float Camera::aspect() const {
  int h = pixelHeight();
  return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 1.0f;
}

// The camera's frame is its world position and rotation; its scale plays no part.
Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  Vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
  float z = local.z;
  // Keeps the divisions finite for a point in the camera's own plane while preserving the sign;
  // the returned z stays the true one.
  float safeZ = std::abs(z) < 1e-7f ? (z < 0 ? -1e-7f : 1e-7f) : z;
  float halfH = std::tan(fieldOfView * kDeg / 2);
  float nx = local.x / (safeZ * halfH * aspect());
  float ny = local.y / (safeZ * halfH);
  // On a 1920 by 1080 screen a point straight ahead has nx = ny = 0 and lands on (960, 540).
  return {(nx + 1) / 2 * static_cast<float>(pixelWidth()), (ny + 1) / 2 * static_cast<float>(pixelHeight()), z};
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
  float w = static_cast<float>(pixelWidth()), h = static_cast<float>(pixelHeight());
  // A screen without width or height counts as looked at through its centre.
  float nx = w > 0 ? screen.x / w * 2 - 1 : 0;
  float ny = h > 0 ? screen.y / h * 2 - 1 : 0;
  float halfH = std::tan(fieldOfView * kDeg / 2);
  Vec3 local(nx * screen.z * halfH * aspect(), ny * screen.z * halfH, screen.z);
  return transform().position() + transform().rotation() * local;
}

Ray Camera::ScreenPointToRay(const Vec3& screen) const {
  Vec3 onNear = ScreenToWorldPoint(Vec3(screen.x, screen.y, nearClipPlane));
  Vec3 dir = onNear - transform().position();
  // The ray starts on the near plane, so distances along it count from there, not from the camera.
  // With a near plane of 0 both points coincide and the forward axis stands in.
  return Ray(onNear, glm::length(dir) > 0 ? dir : transform().forward());
}

void Camera::WriteSnapshot(SnapshotWriter& w) const {
  const Transform& t = transform();
  w.Field("position", t.position());
  w.Field("rotation", t.eulerAngles());
  w.Field("forward", t.forward());
  w.Field("up", t.up());
  w.Field("right", t.right());
  w.Field("fieldOfView", fieldOfView);
  w.Field("nearClipPlane", nearClipPlane);
  w.Field("farClipPlane", farClipPlane);
  w.Field("aspect", aspect());
  w.Field("depth", depth);
}

}  // namespace engine
