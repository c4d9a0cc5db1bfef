/*
 * Keeps a State for each started coroutine and drives it frame by frame. Start and the two passes
 * over waiting routines go through Resume, which runs the body to its next suspension, then either
 * ends the routine or stamps the frame, phase and due times that the passes compare later. End
 * destroys the coroutine but leaves its State in the list, marked finished, so pointers and
 * indices held further up the call stack stay good until Compact.
 */
#include <engine/core/RoutineScheduler.h>

#include <engine/core/Engine.h>

#include <algorithm>

namespace engine {

struct RoutineScheduler::State {
  RoutineId id;
  Component* owner;
  Routine::Handle handle;
  long suspendFrame = 0;
  int suspendPhase = 0;
  double dueGame = 0;
  double dueReal = 0;
  bool running = false;
  bool cancelled = false;
  bool finished = false;
};

RoutineScheduler::RoutineScheduler(Engine& engine) : engine_(engine) {}
RoutineScheduler::~RoutineScheduler() = default;

RoutineId RoutineScheduler::Start(Component* owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return 0;
  GameObject& g = owner->gameObject();
  if (!g.activeInHierarchy() || g.dying_ || g.destroyed_ || owner->ending_ || owner->destroyed_) {
    h.destroy();
    engine_.log().Error(std::string("Routine of ") + owner->TypeName() + " on '" + owner->gameObject().name() +
                        "' couldn't be started because the object is inactive.");
    return 0;
  }
  auto state = std::make_unique<State>();
  state->id = nextId_++;
  state->owner = owner;
  state->handle = h;
  State* raw = state.get();
  // In the list before it first runs, so that Stop and StopAll can already find it from its own
  // body. The raw pointer survives growth of the list, which moves the unique_ptrs and not the
  // States.
  list_.push_back(std::move(state));
  ++owner->liveRoutines_;
  Resume(*raw);
  return raw->id;
}

void RoutineScheduler::Resume(State& r) {
  Engine::CallDepth depth(engine_);
  r.running = true;
  // Cleared so that a suspension that records no wait reads as None, which ResumeWaiting treats as
  // the next frame.
  r.handle.promise().wait = {};
  r.handle.resume();
  r.running = false;
  if (r.handle.done() || r.cancelled) {
    if (r.handle.done() && !r.handle.promise().failure.empty())
      engine_.log().Error(std::string("Routine of ") + r.owner->TypeName() + " on '" + r.owner->gameObject().name() +
                          "' failed: " + r.handle.promise().failure);
    End(r);
    return;
  }
  const Time& time = engine_.time();
  const RoutineWait& w = r.handle.promise().wait;
  r.suspendFrame = time.frameCount;
  r.suspendPhase = engine_.phase_;
  // Waits count from the suspension: 0.5 seconds asked for at game time 12.0 are due at 12.5.
  r.dueGame = time.time + w.seconds;
  r.dueReal = time.realtimeSinceStartup + w.seconds;
}

void RoutineScheduler::ResumeWaiting() {
  const Time& time = engine_.time();
  // By index, since a resumed body may start routines and grow the list. Those suspend in this
  // same frame, so the suspendFrame test passes them over: a wait begun in frame 7 is first looked
  // at in frame 8.
  for (std::size_t i = 0; i < list_.size(); ++i) {
    State* r = list_[i].get();
    if (r->finished || r->running || r->suspendFrame >= time.frameCount) continue;
    const RoutineWait& w = r->handle.promise().wait;
    bool ready = false;
    switch (w.kind) {
      case WaitKind::None:
      case WaitKind::NextFrame: ready = true; break;
      case WaitKind::GameSeconds: ready = time.time + kTimeEpsilon >= r->dueGame; break;
      case WaitKind::RealSeconds: ready = time.realtimeSinceStartup + kTimeEpsilon >= r->dueReal; break;
      case WaitKind::Condition: {
        // Marked running: the condition lives in the routine's frame, so a
        // stop requested from inside it takes effect once it has returned.
        bool failed = false;
        r->running = true;
        try {
          Engine::CallDepth depth(engine_);
          ready = !w.condition || w.condition();
        } catch (...) {
          failed = true;
          engine_.log().Error(std::string("Routine of ") + r->owner->TypeName() + " on '" +
                              r->owner->gameObject().name() +
                              "' failed: its wait condition threw: " + CurrentExceptionText());
        }
        r->running = false;
        if (failed || r->cancelled) {
          End(*r);
          continue;
        }
        break;
      }
      case WaitKind::EndOfFrame: break;
    }
    if (ready) Resume(*r);
  }
}

void RoutineScheduler::ResumeEndOfFrame() {
  const long frame = engine_.time().frameCount;
  // Gathered before any runs, so a routine that asks for the end of the frame again is not resumed
  // twice in this pass. One that suspends in frame 7 at phase 5 is due in frame 7; at phase 10 it
  // waits for frame 8.
  std::vector<State*> due;
  for (auto& r : list_)
    if (!r->finished && !r->running && r->handle.promise().wait.kind == WaitKind::EndOfFrame &&
        !(r->suspendFrame == frame && r->suspendPhase == 10))
      due.push_back(r.get());
  for (State* r : due)
    if (!r->finished) Resume(*r);
}

void RoutineScheduler::End(State& r) {
  // Destroying the frame runs its locals' destructors, which may cancel
  // requests or stop routines: this one reads as finished by then.
  Routine::Handle h = r.handle;
  r.handle = {};
  r.finished = true;
  --r.owner->liveRoutines_;
  h.destroy();
}

template <class Match>
void RoutineScheduler::StopWhere(Match match) {
  // By index: ending a routine runs its locals' destructors, which may start others.
  for (std::size_t i = 0; i < list_.size(); ++i) {
    State* r = list_[i].get();
    if (r->finished || !match(*r)) continue;
    if (r->running)
      r->cancelled = true;
    else
      End(*r);
  }
}

void RoutineScheduler::Stop(RoutineId id) {
  StopWhere([id](const State& r) { return r.id == id; });
}

void RoutineScheduler::StopAll(Component* owner) {
  if (owner->liveRoutines_ == 0) return;
  StopWhere([owner](const State& r) { return r.owner == owner; });
}

std::size_t RoutineScheduler::Count() const {
  return static_cast<std::size_t>(std::count_if(list_.begin(), list_.end(), [](auto& r) { return !r->finished; }));
}

// Frees the States, so it must not run while a loop above still holds an index or a pointer into
// the list.
void RoutineScheduler::Compact() {
  list_.erase(std::remove_if(list_.begin(), list_.end(), [](auto& r) { return r->finished; }), list_.end());
}

void RoutineScheduler::DestroyAll() {
  for (auto& r : list_)
    if (r->handle) {
      Routine::Handle h = r->handle;
      r->handle = {};
      r->finished = true;
      h.destroy();
    }
}

}  // namespace engine
