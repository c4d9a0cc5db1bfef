#pragma once
// The background jobs of this process as the frame's drivers see them: a job
// that is running counts as busy (it ends by itself), and waiting for work
// waits for one to end.

#include <engine/core/Engine.h>

namespace engine {

class JobSystem : public FrameSystem {
 public:
  static void Install(Engine& engine);
  bool Busy() const override;
  void WaitForWork(long timeoutMs) override;
};

}  // namespace engine
