/*
 * Runs each job's work on a thread of its own and announces its end in two ways: a flag in a state
 * shared by the job, its thread and its awaiters, and a process-wide registry whose condition
 * variable wakes blocked callers. The running count rises in the constructor and falls on the
 * job's thread, after the flag is set.
 */
#include <engine/task/BackgroundJob.h>

#include <engine/core/Engine.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace engine {

namespace {

// Jobs still running in the process, and a count of those that ended, for
// WaitForBackgroundWork.
struct Registry {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
  std::uint64_t finished = 0;
};

Registry& Jobs() {
  static Registry registry;
  return registry;
}

}  // namespace

BackgroundJob::BackgroundJob(Work work) : state_(std::make_shared<State>()) {
  {
    // Counted before the thread starts, so the thread's own decrement cannot come first and a
    // caller asking right after construction sees the job.
    std::lock_guard lock(Jobs().mutex);
    ++Jobs().running;
  }
  thread_ = std::thread([state = state_, work = std::move(work)] {
    // The work reports through what it captured; nothing may escape the thread.
    try {
      work(state->cancelled);
    } catch (...) {}
    // Set before the registry is told, so a waiter woken by the notification already finds this
    // job done.
    state->done.store(true, std::memory_order_release);
    std::lock_guard lock(Jobs().mutex);
    --Jobs().running;
    ++Jobs().finished;
    Jobs().ended.notify_all();
  });
}

BackgroundJob::~BackgroundJob() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

WaitAwaiter BackgroundJob::Wait() const {
  return WaitUntil([state = state_] { return state->done.load(std::memory_order_acquire); });
}

WaitAwaiter BackgroundJob::Wait(Engine& engine, std::string_view kind) const {
  const std::uint64_t number = engine.completions().Open(kind);
  // The kind is copied because the view may not outlast this call, while the condition is polled
  // in later frames; the engine is held by reference and must outlive the wait.
  return WaitUntil([state = state_, &engine, kind = std::string(kind), number] {
    return engine.completions().Ended(kind, number, state->done.load(std::memory_order_acquire), [state] {
      while (!state->done.load(std::memory_order_acquire)) WaitForBackgroundWork(50);
    });
  });
}

void WaitForBackgroundWork(long timeoutMs) {
  Registry& jobs = Jobs();
  std::unique_lock lock(jobs.mutex);
  if (jobs.running == 0) return;
  // Watches the count of ended jobs, not the running one: if one job ends while another starts,
  // running is unchanged but the wait must still finish.
  const std::uint64_t seen = jobs.finished;
  jobs.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                      [&] { return jobs.finished != seen; });
}

int BackgroundJobsRunning() {
  std::lock_guard lock(Jobs().mutex);
  return Jobs().running;
}

}  // namespace engine
