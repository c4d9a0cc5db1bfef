/*
 * Forwards a component's calls to its engine, which it reaches through gameObject_, so they need a
 * component already attached to an object. Timers and routines are registered with the component
 * as their owner, which lets the engine end them together with it. CurrentExceptionText serves the
 * engine's error logs and failed routines alike.
 */
#include <engine/core/Component.h>

#include <engine/core/Engine.h>

namespace engine {

const HandlerTable& Component::HandlerTableOf() const {
  // The engine keeps this table's address in handlers_, so it must outlive the component.
  static const HandlerTable empty;
  return empty;
}

Transform& Component::transform() const { return gameObject_->transform(); }
Engine& Component::engine() const { return gameObject_->engine(); }

void Component::SetEnabled(bool on) {
  if (on == enabled_ || destroyed_) return;
  // Set before the hook runs, because EnableHook returns early while enabled_ is false. On an
  // inactive object only this flag changes, and OnEnable waits.
  enabled_ = on;
  if (on)
    engine().EnableHook(this);
  else
    engine().DisableHook(this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && !destroyed_ && gameObject_->activeInHierarchy(); }

void Component::Invoke(const std::string& method, float delay) {
  engine().invocations().Schedule(this, nullptr, method, delay, 0, false, false);
}
void Component::InvokeRepeating(const std::string& method, float firstDelay, float period) {
  engine().invocations().Schedule(this, nullptr, method, firstDelay, period, true, false);
}
void Component::InvokeRealtime(const std::string& method, float delay) {
  engine().invocations().Schedule(this, nullptr, method, delay, 0, false, true);
}
void Component::ScheduleMethod(const HandlerEntry* handler, float delay, float period, bool repeating, bool realtime) {
  // Null means FindOwnMethod found no entry for the member pointer, so nothing is scheduled.
  if (!handler) {
    LogError(std::string("Trying to Invoke a method of ") + TypeName() +
             " that its handler table does not reach; bind it in " + TypeName() + "::Bind.");
    return;
  }
  engine().invocations().Schedule(this, handler, handler->name, delay, period, repeating, realtime);
}
void Component::CancelInvoke() { engine().invocations().Cancel(this, nullptr); }
void Component::CancelInvoke(const std::string& method) { engine().invocations().Cancel(this, &method); }
bool Component::IsInvoking(const std::string& method) const { return engine().invocations().IsInvoking(this, method); }

RoutineId Component::StartRoutine(Routine routine) { return engine().routines().Start(this, std::move(routine)); }
void Component::StopRoutine(RoutineId id) { engine().routines().Stop(id); }
void Component::StopAllRoutines() { engine().routines().StopAll(this); }

void Component::Log(std::string_view text) const { gameObject_->engine().log().Info(text); }
void Component::LogError(std::string_view text) const { gameObject_->engine().log().Error(text); }

std::string CurrentExceptionText() {
  std::string text;
  try {
    // Rethrows the exception being handled just to learn its type; called outside a catch block,
    // this would end the program.
    throw;
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unknown exception";
  }
  return text.empty() ? "exception without message" : text;
}

// Keeps the failure as text, so the exception does not leave the routine's body.
void Routine::promise_type::unhandled_exception() noexcept { failure = CurrentExceptionText(); }

}  // namespace engine
