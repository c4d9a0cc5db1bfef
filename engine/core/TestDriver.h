#pragma once
// Drives an engine with a fixed frame time, as many frames as asked, without
// sleeping: for tests and tools.

#include <engine/core/Engine.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>

namespace engine {

class TestDriver {
 public:
  explicit TestDriver(Engine& engine, double frameSeconds = 1.0 / 60.0) : engine_(engine), dt_(frameSeconds) {}

  void Frame() { Tick(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  // Enough frames for `seconds` of real time to pass.
  void Seconds(double seconds) { Frames(static_cast<int>(std::ceil(seconds / dt_ - 1e-9))); }
  // Runs frames until `done` holds (checked after each frame); false if it
  // still does not after maxFrames. Returns the frames run through `frames`.
  bool Until(const std::function<bool()>& done, int maxFrames, int* frames = nullptr) {
    for (int i = 1; i <= maxFrames; ++i) {
      Tick();
      if (done()) {
        if (frames) *frames = i;
        return true;
      }
    }
    if (frames) *frames = maxFrames;
    return false;
  }
  // Like Until, but between frames lets network transfers and the systems'
  // work off the frame thread (background jobs, video decoders) progress for
  // up to `ioWaitMs` of wall time each (never sleeping when none runs), so
  // that tests against a loopback server need no sleeps and only a few
  // frames per answer. Game time still advances by the fixed frame time.
  // `maxFrames` counts only the frames that began with no transfer and no job
  // running: how many frames an answer takes depends on the machine, and both
  // end by themselves. Past a wall-time ceiling far beyond any loopback
  // answer, busy frames count too, so that a transfer that never ends cannot
  // hang a broken run. `frames` gets every frame run.
  bool UntilIo(const std::function<bool()>& done, int maxFrames, int* frames = nullptr, long ioWaitMs = 20) {
    const auto ceiling = std::chrono::steady_clock::now() + kBusyCeiling;
    int counted = 0;
    int run = 0;
    while (counted < maxFrames) {
      const bool busy = Busy() && std::chrono::steady_clock::now() < ceiling;
      engine_.http().WaitForActivity(ioWaitMs);
      engine_.WaitForSystemWork(ioWaitMs);
      Tick();
      ++run;
      if (!busy) ++counted;
      if (done()) {
        if (frames) *frames = run;
        return true;
      }
    }
    if (frames) *frames = run;
    return false;
  }
  // A transfer or work of a system that ends by itself (a background job) is running.
  bool Busy() const { return engine_.http().Active() > 0 || engine_.SystemsBusy(); }
  double frameSeconds() const { return dt_; }
  // The most CPU time that one frame of this driver took on the frame
  // thread (waits between frames not counted), since it began or the last
  // reset: what a hostile input may cost a frame. CPU time, so that other
  // work on the machine does not count.
  double longestFrameSeconds() const { return longest_; }
  void ResetLongestFrame() { longest_ = 0; }
  // CPU time the calling thread has used so far.
  static double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }

 private:
  void Tick() {
    const double start = ThreadCpuSeconds();
    engine_.Tick(dt_);
    longest_ = std::max(longest_, ThreadCpuSeconds() - start);
  }

  static constexpr std::chrono::seconds kBusyCeiling{60};
  Engine& engine_;
  double dt_;
  double longest_ = 0;
};

}  // namespace engine
