#include <engine/core/RealtimeDriver.h>

#include <chrono>
#include <thread>

namespace engine {

void RealtimeDriver::Run(const std::function<bool()>& keepGoing, const std::function<void()>& beforeFrame) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps_));
  auto last = Clock::now();
  auto next = last;
  while (keepGoing()) {
    if (beforeFrame) beforeFrame();
    auto now = Clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    if (dt > maxFrameSeconds) dt = maxFrameSeconds;
    engine_.Tick(dt);
    next += period;
    now = Clock::now();
    if (next < now - period) next = now;  // fell behind: do not try to catch up
    std::this_thread::sleep_until(next);
  }
}

}  // namespace engine
