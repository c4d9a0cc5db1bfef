#pragma once
// Work that must not hold up the frame (unpacking an archive, say) on a
// thread of its own. A routine starts it and co_awaits Wait(); the work polls
// its cancel flag and stops early once it is set. Destroying the job (for
// example with the routine that holds it) cancels the work and waits for it
// to notice, so nothing outlives its owner.

#include <engine/core/Routine.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

namespace engine {

class Engine;

class BackgroundJob {
 public:
  using Work = std::function<void(const std::atomic<bool>& cancelled)>;

  explicit BackgroundJob(Work work);  // starts at once
  ~BackgroundJob();
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Resumes the routine in the first frame after the one in which the work ended.
  WaitAwaiter Wait() const;
  // The same, with the end entering the frame through the engine's
  // completions as work of `kind`, so a session recording and its replay see
  // it in the same frame.
  WaitAwaiter Wait(Engine& engine, std::string_view kind) const;
  bool Done() const { return state_->done.load(std::memory_order_acquire); }
  void Cancel() { state_->cancelled.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return state_->cancelled.load(std::memory_order_relaxed); }

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// Blocks until a running job of this process ends or the timeout passed;
// returns at once when none runs. For drivers that run frames back to back
// and want background work to progress between them, as they do for I/O.
void WaitForBackgroundWork(long timeoutMs);
// How many jobs of this process are still at work.
int BackgroundJobsRunning();

}  // namespace engine
