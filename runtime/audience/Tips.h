#pragma once
// Moves its object to the left (against its own right direction) at 120
// pixels a second: the welcome line crossing the screen.

#include <engine/core/Component.h>

namespace runtime {

class Tips : public engine::Component {
  VSTUDIO_COMPONENT(Tips)
 public:
  void Update() override;
};

}  // namespace runtime
