#pragma once
// A light as state: its kind, colour and intensity; switching the
// component's enabled flag switches the light. A directional light shines
// along its object's forward axis; point and spot lights reach `range` world
// units from the object, a spot light within a cone of `spotAngle` degrees
// about its forward axis. Nothing is lit here: the renderer reads these.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/Types.h>
#include <engine/snapshot/SnapshotSource.h>

#include <cstdint>
#include <string>

namespace engine {

class Light : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT(Light)
 public:
  const char* SnapshotGroup() const override { return "lights"; }
  void WriteSnapshot(SnapshotWriter& w) const override;
  void Fields(FieldVisitor& f) override;
  bool IsOn() const { return isActiveAndEnabled(); }  // enabled, on an active object

  enum class Type : std::uint8_t { Directional, Point, Spot };

  Type type = Type::Directional;
  Color color{1, 1, 1, 1};
  float intensity = 1;
  float range = 10;      // point and spot
  float spotAngle = 30;  // spot: the full cone, degrees
};

// "Directional", "Point", "Spot"; false when unknown.
bool ParseLightType(const std::string& s, Light::Type& out);

}  // namespace engine
