#include <engine/core/Component.h>

#include <engine/core/Engine.h>

namespace engine {

const HandlerTable& Component::HandlerTableOf() const {
  static const HandlerTable empty;
  return empty;
}

Transform& Component::transform() const { return gameObject_->transform(); }
Engine& Component::engine() const { return gameObject_->engine(); }

void Component::SetEnabled(bool on) {
  if (on == enabled_ || destroyed_) return;
  enabled_ = on;
  if (!awoken_ || !gameObject_->activeInHierarchy()) return;
  if (on)
    engine().CallLifecycle(this, &Component::OnEnable, "OnEnable");
  else
    engine().CallLifecycle(this, &Component::OnDisable, "OnDisable");
}

bool Component::isActiveAndEnabled() const { return enabled_ && !destroyed_ && gameObject_->activeInHierarchy(); }

void Component::Invoke(const std::string& method, float delay) {
  engine().ScheduleInvoke(this, method, delay, 0, false, false);
}
void Component::InvokeRepeating(const std::string& method, float firstDelay, float period) {
  engine().ScheduleInvoke(this, method, firstDelay, period, true, false);
}
void Component::InvokeRealtime(const std::string& method, float delay) {
  engine().ScheduleInvoke(this, method, delay, 0, false, true);
}
void Component::CancelInvoke() { engine().CancelInvokes(this, nullptr); }
void Component::CancelInvoke(const std::string& method) { engine().CancelInvokes(this, &method); }
bool Component::IsInvoking(const std::string& method) const { return engine().IsInvoking(this, method); }

RoutineId Component::StartRoutine(Routine routine) { return engine().StartRoutine(this, std::move(routine)); }
void Component::StopRoutine(RoutineId id) { engine().StopRoutine(id); }
void Component::StopAllRoutines() { engine().StopRoutines(this); }

void Component::Log(std::string_view text) const { gameObject_->engine().log().Info(text); }
void Component::LogError(std::string_view text) const { gameObject_->engine().log().Error(text); }

void Routine::promise_type::unhandled_exception() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  if (failure.empty()) failure = "exception without message";
}

}  // namespace engine
