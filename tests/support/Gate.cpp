/*
 * Handlers and test share one mutex and condition variable; nothing resets open_, so after Open
 * each later Pass returns at once.
 */
#include <tests/support/Gate.h>

namespace testsupport {

void Gate::Pass() {
  std::unique_lock lock(mutex_);
  ++held_;
  changed_.notify_all();
  // Twice WaitUntilHeld's ceiling, so handlers outlast the test's wait.
  changed_.wait_for(lock, kEventCeiling * 2, [this] { return open_; });
  --held_;
}

void Gate::Open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

bool Gate::WaitUntilHeld(int n) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kEventCeiling, [&] { return held_ >= n; });
}

int Gate::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

}  // namespace testsupport
