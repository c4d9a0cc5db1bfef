#pragma once
// Holds server answers until the test lets them go, so that a test can decide
// which transfers are in flight while frames run, instead of hoping that a
// server delay outlasts some number of frames. Waits end by events; the
// ceilings only keep a broken run from hanging.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

// Far longer than any loopback answer takes, even on a loaded machine.
inline constexpr std::chrono::seconds kEventCeiling{30};

class Gate {
 public:
  ~Gate() { Open(); }

  // Server side: blocks the calling handler until the gate opens.
  void Pass();
  // Test side.
  void Open();
  // True once `n` handlers are held at the gate at the same time.
  bool WaitUntilHeld(int n);
  int held() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int held_ = 0;
};

}  // namespace testsupport
