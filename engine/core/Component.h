#pragma once
// Base of every behaviour attached to a scene object.

#include <engine/core/Handlers.h>
#include <engine/core/Routine.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class Engine;
class FieldVisitor;
class GameObject;
class Transform;

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual const char* TypeName() const = 0;
  virtual const HandlerTable& HandlerTableOf() const;
  // Which of Update, LateUpdate and OnGUI the class has: the frame calls only
  // those. Declared components know; others get all three.
  static constexpr unsigned kUpdateHook = 1, kLateUpdateHook = 2, kGuiHook = 4;
  static constexpr unsigned kAllFrameHooks = kUpdateHook | kLateUpdateHook | kGuiHook;
  virtual unsigned FrameHooks() const { return kAllFrameHooks; }
  virtual void Fields(FieldVisitor&) {}  // scene settings; see Fields.h

  // Lifecycle, called by the engine (see engine-wide rules in Engine.h).
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnDestroy() {}

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool IsDestroyed() const { return destroyed_; }

  template <class T>
  T* GetComponent() const;

  // Timed invocations of this component's own handlers on the game clock (or
  // the real-time clock); see Invocations.h. Code names the handler by member
  // pointer, found in the class's table as it is scheduled (a method its Bind
  // does not declare is logged and not scheduled); a name from outside is
  // looked up when the call comes due.
  template <class C>
  void Invoke(void (C::*method)(), float delaySeconds) {
    ScheduleMethod(FindOwnMethod(method), delaySeconds, 0, false, false);
  }
  template <class C>
  void InvokeRepeating(void (C::*method)(), float firstDelay, float period) {
    ScheduleMethod(FindOwnMethod(method), firstDelay, period, true, false);
  }
  template <class C>
  void InvokeRealtime(void (C::*method)(), float delaySeconds) {
    ScheduleMethod(FindOwnMethod(method), delaySeconds, 0, false, true);
  }
  template <class C>
  void CancelInvoke(void (C::*method)()) {
    if (const HandlerEntry* h = FindOwnMethod(method)) CancelInvoke(h->name);
  }
  template <class C>
  bool IsInvoking(void (C::*method)()) const {
    const HandlerEntry* h = FindOwnMethod(method);
    return h && IsInvoking(h->name);
  }
  void Invoke(const std::string& method, float delaySeconds);
  void InvokeRepeating(const std::string& method, float firstDelay, float period);
  void InvokeRealtime(const std::string& method, float delaySeconds);
  void CancelInvoke();  // all of this component's own
  void CancelInvoke(const std::string& method);
  bool IsInvoking(const std::string& method) const;

  // Routines run on the main thread until their first wait, at once.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();

  void Log(std::string_view text) const;
  void LogError(std::string_view text) const;

  // Expires when the component is freed; see Weak.h.
  std::weak_ptr<const void> LifeToken() const { return life_; }

 private:
  template <class C>
  const HandlerEntry* FindOwnMethod(void (C::*method)()) const {
    static_assert(std::is_base_of_v<Component, C>, "a timed invocation calls a method of a component");
    return HandlerTableOf().FindMethod(method);
  }
  void ScheduleMethod(const HandlerEntry* handler, float delay, float period, bool repeating, bool realtime);

  friend class GameObject;
  friend class Engine;
  friend class Invocations;
  friend class RoutineScheduler;
  friend class SceneBuilder;
  GameObject* gameObject_ = nullptr;
  std::uint64_t seq_ = 0;
  std::size_t slot_ = 0;  // its place in the engine's creation-order list, so ending it needs no search
  // Routines not yet finished and invocations not cancelled: a component
  // with none ends without a walk of the engine's lists.
  std::uint32_t liveRoutines_ = 0;
  std::uint32_t liveInvokes_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  unsigned frameHooks_ = kAllFrameHooks;
  const HandlerTable* handlers_ = nullptr;  // HandlerTableOf(), kept when added to its object: messages look here
  bool enableCalled_ = false;               // OnEnable ran and OnDisable has not since: the two strictly alternate
  bool ending_ = false;                     // its own destruction has begun
  bool destroyed_ = false;
  std::shared_ptr<const void> life_ = std::make_shared<int>(0);

 public:
  // Default for classes that declare no handlers of their own.
  template <class H>
  static void Bind(H&) {}
};

}  // namespace engine
