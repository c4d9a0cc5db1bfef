#pragma once
// Drives an engine with a fixed frame time, as many frames as asked, without
// sleeping: for tests and tools.

#include <engine/core/Engine.h>
#include <engine/media/VideoWorker.h>
#include <engine/task/BackgroundJob.h>

#include <cmath>
#include <functional>

namespace engine {

class TestDriver {
 public:
  explicit TestDriver(Engine& engine, double frameSeconds = 1.0 / 60.0) : engine_(engine), dt_(frameSeconds) {}

  void Frame() { engine_.Tick(dt_); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Tick(dt_);
  }
  // Enough frames for `seconds` of real time to pass.
  void Seconds(double seconds) { Frames(static_cast<int>(std::ceil(seconds / dt_ - 1e-9))); }
  // Runs frames until `done` holds (checked after each frame); false if it
  // still does not after maxFrames. Returns the frames run through `frames`.
  bool Until(const std::function<bool()>& done, int maxFrames, int* frames = nullptr) {
    for (int i = 1; i <= maxFrames; ++i) {
      engine_.Tick(dt_);
      if (done()) {
        if (frames) *frames = i;
        return true;
      }
    }
    if (frames) *frames = maxFrames;
    return false;
  }
  // Like Until, but between frames lets network transfers, background jobs
  // and video decoders progress for up to `ioWaitMs` of wall time each (never sleeping when none
  // runs), so that tests against a loopback server need no sleeps and only a
  // few frames per answer. Game time still advances by the fixed frame time.
  bool UntilIo(const std::function<bool()>& done, int maxFrames, int* frames = nullptr, long ioWaitMs = 20) {
    for (int i = 1; i <= maxFrames; ++i) {
      engine_.http().WaitForActivity(ioWaitMs);
      WaitForBackgroundWork(ioWaitMs);
      WaitForVideoWork(ioWaitMs);
      engine_.Tick(dt_);
      if (done()) {
        if (frames) *frames = i;
        return true;
      }
    }
    if (frames) *frames = maxFrames;
    return false;
  }
  double frameSeconds() const { return dt_; }

 private:
  Engine& engine_;
  double dt_;
};

}  // namespace engine
