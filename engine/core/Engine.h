#pragma once
// The engine: objects, the frame, clocks, messages, timed invocations,
// routines, scenes and I/O polling. One instance per runtime; everything runs
// on the thread that calls Tick().
//
// Frame order of Tick(realDt):
//   1 poll I/O          2 input              3 Start of new components
//   4 Update            5 routines (next frame, timed waits, finished operations)
//   6 timed invocations 7 tweens             8 LateUpdate
//   9 OnGUI + UI layout 10 end-of-frame routines
//   11 deferred work: destruction, scene activation

#include <engine/core/Completions.h>
#include <engine/core/ComponentRegistry.h>
#include <engine/core/GameObject.h>
#include <engine/core/Input.h>
#include <engine/core/Invocations.h>
#include <engine/core/Message.h>
#include <engine/core/Random.h>
#include <engine/core/RoutineScheduler.h>
#include <engine/core/Scene.h>
#include <engine/core/SceneFormat.h>
#include <engine/core/Time.h>
#include <engine/core/Weak.h>

#include <platform/http/HttpClient.h>
#include <platform/log/Logger.h>

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace engine {

class SceneManager;

struct EngineOptions {
  std::string assetsDir;  // holds scenes/ (scene files) and other read-only data
  int screenWidth = 1920;
  int screenHeight = 1080;
  std::shared_ptr<platform::Logger> logger;  // created when null
  std::optional<std::uint64_t> randomSeed;   // none: a fresh seed, written to the log
};

// A per-frame hook for engine subsystems (tweens, UI layout, animation...).
class FrameSystem {
 public:
  virtual ~FrameSystem() = default;
  virtual void Poll() {}        // step 1
  virtual void AfterInput() {}  // step 2, once the frame's input state is set (pointer dispatch)
  virtual void Tweens() {}      // step 7
  virtual void BeforeGui() {}   // step 9, before OnGUI (a new frame of immediate-mode labels)
  virtual void AfterLate() {}   // step 9, after OnGUI (UI layout)
  virtual void ObjectDestroyed(GameObject&) {}
  // A new instance of `from`, before its components wake (asset bundles track theirs).
  virtual void Instantiated(GameObject& /*instance*/, const Prefab& /*from*/) {}
  // Work the system runs off the frame thread, for drivers that run frames
  // back to back (TestDriver::UntilIo): whether work that ends by itself is
  // running, and a wait of at most timeoutMs for its workers to move on.
  virtual bool Busy() const { return false; }
  virtual void WaitForWork(long /*timeoutMs*/) {}
};

class Engine {
 public:
  explicit Engine(EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void Tick(double realDeltaSeconds);  // one frame

  // Clocks and input.
  const Time& time() const { return time_; }
  float timeScale() const { return time_.timeScale; }
  void SetTimeScale(float s) { time_.timeScale = s < 0 ? 0 : s; }
  Input& input() { return input_; }
  Random& random() { return random_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  void SetScreenSize(int w, int h) {
    screenWidth_ = w;
    screenHeight_ = h;
  }

  platform::Logger& log() { return *logger_; }
  std::shared_ptr<platform::Logger> logger() const { return logger_; }
  platform::HttpClient& http() { return *http_; }
  // Puts another client in the place of the network (a session recording or
  // replay); before the first request only.
  void SetHttp(std::unique_ptr<platform::HttpClient> client) { http_ = std::move(client); }
  // Where work finished off the frame thread enters the frame.
  Completions& completions() { return *completions_; }
  void SetCompletions(std::shared_ptr<Completions> c) { completions_ = std::move(c); }
  ComponentRegistry& registry() { return registry_; }
  SceneManager& scenes() { return *scenes_; }
  const std::string& assetsDir() const { return assetsDir_; }

  // Objects.
  GameObject* CreateObject(std::string name, Transform* parent = nullptr, bool rect = false);
  // Instance of a template, named after it plus "(Clone)", awake at once.
  GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
  // The same for a template setting, optionally placed at a world position
  // before it wakes; nullptr with an error logged for an empty template.
  GameObject* Instantiate(const Template& t, Transform* parent = nullptr);
  GameObject* Instantiate(const Template& t, Transform* parent, const Vec3& worldPosition);
  void Destroy(GameObject* object, double delaySeconds = 0);  // at the end of the frame (or later)
  void Destroy(Component* component);
  // Ends the object and its children now. From inside a callback the memory
  // stays until the frame (or the outermost call) is over, so the engine's
  // own loops see the object as destroyed instead of reading freed memory.
  void DestroyImmediate(GameObject* object);

  // Active objects by exact name, or by slash path ("A/B/C": C under B under A;
  // a leading "/" anchors A at the root). First match in hierarchy order.
  GameObject* Find(std::string_view nameOrPath) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType() const;
  void ForEachObject(const std::function<void(GameObject&)>& fn) const;  // every live object

  // Scene object message to the first active object of that name; `why`, when
  // given, gets the errors GameObject::SendMessage would log.
  MessageStatus SendMessage(std::string_view object, std::string_view method, const Arg& arg = {},
                            std::string* why = nullptr);
  // The same for a message declared in code (Message.h): the argument must
  // be of the message's type.
  MessageStatus SendMessage(std::string_view object, const Message<>& message) {
    return SendMessage(object, std::string_view(message.name));
  }
  template <class A, ArgumentOf<A> V>
  MessageStatus SendMessage(std::string_view object, const Message<A>& message, V&& arg) {
    return SendMessage(object, std::string_view(message.name), MessageArgument<A>::Make(std::forward<V>(arg)));
  }

  // Frees pictures, clips and bundle contents nothing references any more.
  void UnloadUnusedAssets();

  // Facility systems, one of each type, where each facility keeps its state.
  // The composition unit (engine/compose/EngineSetup.h) installs every system
  // of the engine's own when it makes the engine, before any component
  // exists, and none is ever removed. So System<T>() is the one way to reach
  // a facility: the reference holds for the engine's whole life and callers
  // never check for a missing system. Asking for one that was never
  // installed, or installing a type twice, is a programmer error: it throws
  // std::logic_error naming the type.
  void AddSystem(std::shared_ptr<FrameSystem> system);  // under its own (dynamic) type
  template <class T>
  T& System() const;
  // What the systems run off the frame thread (FrameSystem::Busy, WaitForWork).
  bool SystemsBusy() const;
  void WaitForSystemWork(long timeoutMs);

  // Process-wide services by type (the runtime's shared state lives here).
  template <class T>
  void SetService(T* service) {
    services_[std::type_index(typeid(T))] = service;
  }
  template <class T>
  T* Service() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second);
  }

  // Timed invocations and routines of every component; components reach
  // them through their own Invoke and StartRoutine.
  Invocations& invocations() { return invocations_; }
  RoutineScheduler& routines() { return routines_; }
  std::size_t RoutineCount() const { return routines_.Count(); }        // running routines, for tests and diagnostics
  std::size_t InvocationCount() const { return invocations_.Count(); }  // pending timed invocations, likewise
  // Used by Component and the scene manager.
  // Calls into component code: an exception of any type is logged with the
  // component's name and never escapes the frame.
  void CallHandler(Component& c, const HandlerEntry& h, const Arg& arg);
  void CallLifecycle(Component* c, void (Component::*hook)(), const char* what);
  // OnEnable / OnDisable, strictly alternating: OnEnable only while the
  // component is awake, enabled and its object active and not being
  // destroyed; OnDisable only after an OnEnable.
  void EnableHook(Component* c);
  void DisableHook(Component* c);

  // Scene lifetime, for the scene manager.
  Scene* activeScene() const { return activeScene_; }
  Scene* AddScene(std::string name);
  void UnloadScene(Scene* scene);
  void SetActiveScene(Scene* scene) { activeScene_ = scene; }
  const std::vector<std::unique_ptr<Scene>>& loadedScenes() const { return scenes_list_; }

 private:
  friend class GameObject;
  friend class Component;
  friend class SceneBuilder;
  friend class Scene;
  friend class RoutineScheduler;

  // Counts changes of any object's own active flag or parent; an object's
  // activeInHierarchy answer holds while the count stays.
  std::uint64_t hierarchyVersion_ = 1;

  GameObject* InstantiateAt(const Prefab& prefab, Transform* parent, const Vec3* worldPosition);
  void RegisterComponent(Component* c);
  void AwakeComponent(Component* c);
  void RunStarts();
  void RunUpdates(bool late);
  void RunDeferred();
  void DestroyNow(GameObject* o);
  void EndComponent(Component* c);
  void Bury(GameObject* o);  // out of its scene, freed by Collect()
  // The same for destroyed trees, each children first, with one pass over
  // each scene for all of them.
  void BuryTrees(const std::vector<std::vector<GameObject*>>& trees);
  void BuryDoomed();  // the trees a batch of destructions left
  void Collect();     // frees buried objects unless component code is running
  template <class F>
  void Guarded(const char* what, F&& call);
  void Compact();
  [[noreturn]] static void NoSystem(const std::type_info& type);

  // Trees destroyed while a batch is open are buried together when the
  // outermost batch closes, so that many objects destroyed together cost a pass over their
  // scene, not one each. Until then they are destroyed but still listed in
  // their scene (which skips destroyed objects everywhere).
  struct BuryBatch {
    explicit BuryBatch(Engine& e) : engine(e) { ++engine.buryBatch_; }
    ~BuryBatch() {
      if (--engine.buryBatch_ == 0) engine.BuryDoomed();
    }
    BuryBatch(const BuryBatch&) = delete;
    BuryBatch& operator=(const BuryBatch&) = delete;
    Engine& engine;
  };

  // Keeps buried objects in memory while component code runs.
  struct CallDepth {
    explicit CallDepth(Engine& e) : engine(e) { ++engine.callDepth_; }
    ~CallDepth() { --engine.callDepth_; }
    CallDepth(const CallDepth&) = delete;
    CallDepth& operator=(const CallDepth&) = delete;
    Engine& engine;
  };

  std::string assetsDir_;
  int screenWidth_, screenHeight_;
  std::shared_ptr<platform::Logger> logger_;
  std::unique_ptr<platform::HttpClient> http_;
  std::shared_ptr<Completions> completions_ = std::make_shared<Completions>();
  ComponentRegistry registry_;
  std::unique_ptr<SceneManager> scenes_;
  Time time_;
  Input input_;
  Random random_;

  std::vector<std::unique_ptr<Scene>> scenes_list_;
  Scene* activeScene_ = nullptr;
  std::vector<Component*> components_;  // creation order; nullptr once ended
  std::uint64_t nextSeq_ = 1;
  Invocations invocations_{*this};
  RoutineScheduler routines_{*this};
  struct PendingDestroy {
    Weak<GameObject> object;
    double at;
  };
  std::vector<PendingDestroy> pendingDestroy_;  // in the order asked; entries of objects gone meanwhile are skipped
  double nextDestroyAt_ = std::numeric_limits<double>::infinity();  // earliest `at` among them
  int buryBatch_ = 0;
  std::vector<std::vector<GameObject*>> doomed_;  // trees destroyed in the batch, not yet buried
  std::vector<Component*> pendingComponentDestroy_;
  std::unordered_map<std::type_index, FrameSystem*> systemsByType_;  // before systems_: outlives them
  std::vector<std::shared_ptr<FrameSystem>> systems_;
  std::unordered_map<std::type_index, void*> services_;
  int phase_ = 0;  // step of the frame now running, 0 outside Tick
  int callDepth_ = 0;
  std::vector<std::unique_ptr<GameObject>> graveyard_;  // destroyed, not yet freed
};

template <class T>
T& Engine::System() const {
  static_assert(std::is_base_of_v<FrameSystem, T>, "a system is a FrameSystem");
  auto it = systemsByType_.find(std::type_index(typeid(T)));
  if (it == systemsByType_.end()) NoSystem(typeid(T));
  return static_cast<T&>(*it->second);
}

template <class T>
T* Engine::FindObjectOfType() const {
  T* found = nullptr;
  ForEachObject([&](GameObject& o) {
    if (!found && o.activeInHierarchy()) found = o.GetComponent<T>();
  });
  return found;
}

}  // namespace engine
