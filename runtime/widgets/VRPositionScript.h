#pragma once
// Moves the overlays to given anchored coordinates on the canvas: the station
// logo, the clock, the marquee and the subtitle line's background panel. Each
// handler replaces one coordinate and keeps the other; no bounds.

#include <engine/core/Component.h>
#include <engine/core/GameObject.h>

namespace runtime {

class VRPositionScript : public engine::Component {
  VSTUDIO_COMPONENT(VRPositionScript)
 public:
  static void Bind(engine::Handlers<VRPositionScript>& h);
  void Fields(engine::FieldVisitor& f) override;

  void TVPosition_X(float x);
  void TVPosition_Y(float y);
  void TVtimePosition_X(float x);
  void TVtimePosition_Y(float y);
  void TVmarqueePosition_X(float x);
  void TVmarqueePosition_Y(float y);
  void VRTextPosition_X(float x);  // the subtitle's panel, not the text itself
  void VRTextPosition_Y(float y);
  void VR_model_Position_X(float) {}  // accepted and ignored
  void VR_model_Position_Y(float) {}
  void VR_model_Position_Z(float) {}

  engine::GameObject* TV = nullptr;
  engine::GameObject* TVtime = nullptr;
  engine::GameObject* TVmarquee = nullptr;
  engine::GameObject* TVvrText = nullptr;
};

}  // namespace runtime
