/*
 * Keeps timed handler calls in one list and runs those whose time has come. Schedule appends,
 * Cancel only marks, and RunDue collects the due entries, sorts them, calls their handlers through
 * the engine and erases the marked ones last. The owner's liveInvokes_ counts its uncancelled
 * entries, which lets Cancel and IsInvoking skip the list at zero.
 */
#include <engine/core/Invocations.h>

#include <engine/core/Engine.h>

#include <algorithm>

namespace engine {

struct Invocations::Invocation {
  Component* owner;
  const HandlerEntry* handler;  // nullptr: found by `method` when due
  std::string method;
  double due;
  double period;
  bool repeating;
  bool realtime;
  std::uint64_t seq;
  bool cancelled = false;
};

Invocations::Invocations(Engine& engine) : engine_(engine) {}
Invocations::~Invocations() = default;

void Invocations::Schedule(Component* owner, const HandlerEntry* handler, std::string method, double delay,
                           double period, bool repeating, bool realtime) {
  if (owner->destroyed_) return;
  const Time& time = engine_.time();
  double now = realtime ? time.realtimeSinceStartup : time.time;
  auto inv = std::make_unique<Invocation>();
  inv->owner = owner;
  inv->handler = handler;
  inv->method = std::move(method);
  inv->due = now + std::max(0.0, delay);
  inv->period = period;
  inv->repeating = repeating;
  inv->realtime = realtime;
  inv->seq = nextSeq_++;
  list_.push_back(std::move(inv));
  ++owner->liveInvokes_;
}

// The entry stays in the list because RunDue may still hold a pointer to it; the early return
// keeps liveInvokes_ from dropping twice.
void Invocations::Cancel(Invocation& inv) {
  if (inv.cancelled) return;
  inv.cancelled = true;
  --inv.owner->liveInvokes_;
}

void Invocations::Cancel(Component* owner, const std::string* method) {
  if (owner->liveInvokes_ == 0) return;
  for (auto& inv : list_)
    if (inv->owner == owner && (!method || inv->method == *method)) Cancel(*inv);
}

bool Invocations::IsInvoking(const Component* owner, std::string_view method) const {
  if (owner->liveInvokes_ == 0) return false;
  return std::any_of(list_.begin(), list_.end(),
                     [&](auto& inv) { return !inv->cancelled && inv->owner == owner && inv->method == method; });
}

std::size_t Invocations::Count() const {
  return static_cast<std::size_t>(std::count_if(list_.begin(), list_.end(), [](auto& inv) { return !inv->cancelled; }));
}

void Invocations::RunDue() {
  const Time& time = engine_.time();
  // A snapshot: what a handler schedules during the run waits for the next call.
  std::vector<Invocation*> due;
  for (auto& inv : list_) {
    if (inv->cancelled) continue;
    double now = inv->realtime ? time.realtimeSinceStartup : time.time;
    if (now + kTimeEpsilon >= inv->due) due.push_back(inv.get());
  }
  std::sort(due.begin(), due.end(),
            [](Invocation* a, Invocation* b) { return a->due != b->due ? a->due < b->due : a->seq < b->seq; });
  for (Invocation* inv : due) {
    if (inv->cancelled) continue;
    if (inv->repeating) {
      double now = inv->realtime ? time.realtimeSinceStartup : time.time;
      // Counting from the due time keeps the rhythm: due 1.0 with period 0.5, run at 1.1, comes
      // next at 1.5. Without a period, the entry waits until its clock has moved on.
      inv->due = inv->period > 0 ? inv->due + inv->period : now + kTimeEpsilon * 2;
    } else {
      // Marked before the call, so the handler no longer finds this invocation pending and can
      // schedule itself again.
      Cancel(*inv);
    }
    Component* c = inv->owner;
    const HandlerEntry* h = inv->handler ? inv->handler : c->HandlerTableOf().Find(inv->method);
    if (!h) {
      engine_.log().Error(std::string("Trying to Invoke method: ") + c->TypeName() + "." + inv->method +
                          " couldn't be called.");
      // Ends a repeating entry too, so the error is logged once.
      Cancel(*inv);
      continue;
    }
    engine_.CallHandler(*c, *h, Arg{});
  }
  list_.erase(std::remove_if(list_.begin(), list_.end(), [](auto& i) { return i->cancelled; }), list_.end());
}

}  // namespace engine
