#pragma once
// The routines of every component, resumed on the frame thread: those
// waiting for the next frame, a timed wait, a condition or a finished
// operation at step 5 of the frame, those waiting for the end of the frame
// at step 10. A routine that suspends in a step resumes in a later frame,
// except that one suspending before step 10 for the end of the frame
// resumes in that same frame. A routine ends when it returns, throws, is
// stopped or its component ends; ending destroys its frame, whose locals
// cancel what they wait for.

#include <engine/core/Routine.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

class Component;
class Engine;

class RoutineScheduler {
 public:
  explicit RoutineScheduler(Engine& engine);
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;
  ~RoutineScheduler();

  // Runs the routine until its first wait, at once; 0 when it cannot start
  // (an empty routine, or an owner that is inactive or ending).
  RoutineId Start(Component* owner, Routine routine);
  // A routine stopped while it runs (from its own body or wait condition)
  // ends once it returns control.
  void Stop(RoutineId id);
  void StopAll(Component* owner);
  std::size_t Count() const;  // not finished, for tests and diagnostics

  void ResumeWaiting();     // step 5
  void ResumeEndOfFrame();  // step 10
  void Compact();           // forgets finished routines; in the deferred step
  // Destroys every frame without the owners' bookkeeping: the engine is
  // going, and the locals of a routine may hold requests to abort.
  void DestroyAll();

 private:
  struct State;
  void Resume(State& r);
  void End(State& r);  // destroys its frame and marks it finished
  template <class Match>
  void StopWhere(Match match);

  Engine& engine_;
  // Owned one by one: a routine started from another's body appends here.
  std::vector<std::unique_ptr<State>> list_;
  RoutineId nextId_ = 1;
};

}  // namespace engine
