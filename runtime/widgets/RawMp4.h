#pragma once
// Makes the video surface's image element opaque white on request (a scene
// control may call it; nothing in the viewer does).

#include <engine/core/Component.h>

namespace runtime {

class RawMp4 : public engine::Component {
  VSTUDIO_COMPONENT(RawMp4)
 public:
  static void Bind(engine::Handlers<RawMp4>& h);
  void Mprawe();
};

}  // namespace runtime
