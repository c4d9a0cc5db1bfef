#pragma once
// Cooperative routines on C++20 coroutines. A Routine is created suspended
// (lazy) and owned by the value until a component starts it; from then on the
// engine owns the frame and resumes it on the main thread when its wait is over.
// Destroying a suspended routine destroys its locals, so a request it waits for
// is cancelled by the request's own destructor.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace engine {

using RoutineId = std::uint64_t;

// Inside a catch block: the text of the exception being handled, of any type.
std::string CurrentExceptionText();

enum class WaitKind { None, NextFrame, EndOfFrame, GameSeconds, RealSeconds, Condition };

struct RoutineWait {
  WaitKind kind = WaitKind::None;
  double seconds = 0;               // for the timed waits, relative
  std::function<bool()> condition;  // for Condition
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;     // what the routine waits for at its current suspension
    std::string failure;  // text of an exception that escaped the body

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  Handle Release() { return std::exchange(handle_, {}); }  // the engine takes it over
  bool Valid() const { return static_cast<bool>(handle_); }

 private:
  Handle handle_;
};

// Awaiters. Each records what it waits for; the engine's scheduler decides.
struct WaitAwaiter {
  RoutineWait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { h.promise().wait = std::move(wait); }
  void await_resume() const noexcept {}
};

inline WaitAwaiter NextFrame() { return {{WaitKind::NextFrame, 0, {}}}; }
inline WaitAwaiter EndOfFrame() { return {{WaitKind::EndOfFrame, 0, {}}}; }
inline WaitAwaiter WaitSeconds(double s) { return {{WaitKind::GameSeconds, s, {}}}; }
inline WaitAwaiter WaitRealSeconds(double s) { return {{WaitKind::RealSeconds, s, {}}}; }
// Resumes in the first frame (after the current one) in which `ready` holds.
inline WaitAwaiter WaitUntil(std::function<bool()> ready) { return {{WaitKind::Condition, 0, std::move(ready)}}; }

}  // namespace engine
