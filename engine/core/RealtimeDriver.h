#pragma once
// Drives an engine in real time at a target frame rate on the steady clock.

#include <engine/core/Engine.h>

#include <chrono>
#include <functional>

namespace engine {

class RealtimeDriver {
 public:
  RealtimeDriver(Engine& engine, int fps) : engine_(engine), fps_(fps > 0 ? fps : 60) {}

  // Runs frames until keepGoing() turns false; beforeFrame runs at the start
  // of each frame (feeding input and messages). Frame times longer than
  // maxFrameSeconds are clamped, so a stall does not jump the game clock.
  void Run(const std::function<bool()>& keepGoing, const std::function<void()>& beforeFrame = {});
  double maxFrameSeconds = 1.0 / 3.0;

 private:
  void WaitUntil(std::chrono::steady_clock::time_point next);

  Engine& engine_;
  int fps_;
};

}  // namespace engine
