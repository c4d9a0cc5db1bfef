#include <engine/core/RealtimeDriver.h>

#include <chrono>
#include <thread>

namespace engine {

// Transfers move on while the frame waits: their data is read as it comes,
// not once a frame, so a download runs at the speed of the link. Finished
// transfers are only marked; their routines resume in the next frame.
void RealtimeDriver::WaitUntil(std::chrono::steady_clock::time_point next) {
  using namespace std::chrono;
  platform::HttpClient& http = engine_.http();
  for (;;) {
    const auto left = duration_cast<milliseconds>(next - steady_clock::now()).count();
    if (left < 1 || http.Active() == 0) break;
    http.WaitForActivity(static_cast<long>(left));
    http.Poll();
  }
  std::this_thread::sleep_until(next);
}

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
    WaitUntil(next);
  }
}

}  // namespace engine
