#pragma once
// The exit button: releases the studio's packages with everything made from
// them, forgets the studio type and asks the host to close the runtime.

#include <engine/core/Component.h>

namespace runtime {

class OutScene : public engine::Component {
  VSTUDIO_COMPONENT(OutScene)
 public:
  static void Bind(engine::Handlers<OutScene>& h);
  void GetExit();
};

}  // namespace runtime
