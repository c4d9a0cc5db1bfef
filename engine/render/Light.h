#pragma once
// A light as state: its colour and intensity; switching the component's
// enabled flag switches the light. Nothing is lit.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/Types.h>

namespace engine {

class Light : public Component {
  VSTUDIO_COMPONENT(Light)
 public:
  void Fields(FieldVisitor& f) override {
    f("color", color);
    f("intensity", intensity);
  }
  bool IsOn() const { return isActiveAndEnabled(); }  // enabled, on an active object

  Color color{1, 1, 1, 1};
  float intensity = 1;
};

}  // namespace engine
