#pragma once
// A perspective camera: state and projections only, nothing is drawn. It
// fills the whole screen; screen points are pixels from the bottom-left
// corner, and a screen point's z is the distance along the camera's forward
// axis in world units.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/Types.h>
#include <engine/snapshot/SnapshotSource.h>

namespace engine {

class Camera : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT(Camera)
 public:
  const char* SnapshotGroup() const override { return "cameras"; }
  void WriteSnapshot(SnapshotWriter& w) const override;
  void Fields(FieldVisitor& f) override;

  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = -1;
  Color backgroundColor{0.06f, 0.07f, 0.09f, 1};  // the clear colour of its picture

  // The first enabled camera on an active object tagged "MainCamera", or null.
  static Camera* Main(const Engine& engine);

  float aspect() const;  // screen width over height
  int pixelWidth() const;
  int pixelHeight() const;

  Vec3 WorldToScreenPoint(const Vec3& world) const;
  Vec3 ScreenToWorldPoint(const Vec3& screen) const;
  // From the near plane through the screen point (x, y; z is ignored).
  Ray ScreenPointToRay(const Vec3& screen) const;
  Ray ScreenPointToRay(const Vec2& screen) const { return ScreenPointToRay(Vec3(screen, 0)); }
};

}  // namespace engine
