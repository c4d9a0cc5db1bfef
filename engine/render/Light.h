#pragma once
// A light as state: its colour and intensity; switching the component's
// enabled flag switches the light. Nothing is lit.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/snapshot/SnapshotSource.h>
#include <engine/core/Types.h>

namespace engine {

class Light : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT(Light)
 public:
  const char* SnapshotGroup() const override { return "lights"; }
  void WriteSnapshot(SnapshotWriter& w) const override;
  void Fields(FieldVisitor& f) override {
    f("color", color);
    f("intensity", intensity);
  }
  bool IsOn() const { return isActiveAndEnabled(); }  // enabled, on an active object

  Color color{1, 1, 1, 1};
  float intensity = 1;
};

}  // namespace engine
