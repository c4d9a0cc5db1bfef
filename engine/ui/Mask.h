#pragma once
// Clips what its object's children draw to its object's rectangle (in
// screen pixels, as the layout placed it), within any mask above it. Its own
// graphic draws unless showMaskGraphic is off. A marquee, a carousel or a
// scrolling list lies under one so that nothing slides outside its panel.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>

namespace engine {

class Mask : public Component {
  VSTUDIO_COMPONENT(Mask)
 public:
  void Fields(FieldVisitor& f) override { f("showMaskGraphic", showMaskGraphic); }
  bool showMaskGraphic = true;
};

}  // namespace engine
