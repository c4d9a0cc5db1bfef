#pragma once
// The timed invocations of every component: one list in the engine, run at
// step 6 of the frame on the game clock (or, for the real-time form, on the
// real-time clock). An invocation belongs to its component: it keeps running
// while the object is inactive and ends with the component. Those due in one
// frame run by due time, then in the order they were scheduled.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Component;
class Engine;
struct HandlerEntry;

class Invocations {
 public:
  explicit Invocations(Engine& engine);
  Invocations(const Invocations&) = delete;
  Invocations& operator=(const Invocations&) = delete;
  ~Invocations();

  // `handler` is the owner's entry when it was resolved as the call was
  // scheduled; without one, `method` is looked up in the owner's table when
  // it comes due. A period of 0 or less repeats once a frame.
  void Schedule(Component* owner, const HandlerEntry* handler, std::string method, double delay, double period,
                bool repeating, bool realtime);
  void Cancel(Component* owner, const std::string* method);  // every one of the owner's when `method` is null
  bool IsInvoking(const Component* owner, std::string_view method) const;
  std::size_t Count() const;  // not cancelled, for tests and diagnostics
  void RunDue();              // step 6

 private:
  struct Invocation;
  void Cancel(Invocation& inv);

  Engine& engine_;
  // Owned one by one: the handlers called while due ones run may schedule more.
  std::vector<std::unique_ptr<Invocation>> list_;
  std::uint64_t nextSeq_ = 1;
};

}  // namespace engine
