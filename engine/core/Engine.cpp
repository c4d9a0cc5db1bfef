// The engine: the frame, the objects and their components, the frame systems.
//
// Sections:
//   - Construction: Engine, ~Engine
//   - The frame: Tick, CallLifecycle, RunStarts, RunUpdates
//   - Objects: AddScene, UnloadScene, CreateObject, Instantiate, Destroy
//   - Burial: BuryDoomed, BuryTrees, Collect, RunDeferred, Compact
//   - Lookup: ForEachObject, Find, FindWithTag, SendMessage
//   - Systems: AddSystem, SystemsBusy, WaitForSystemWork

#include <engine/core/Engine.h>

#include <engine/core/RectTransform.h>
#include <engine/core/SceneManager.h>

#include <cxxabi.h>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <unordered_map>

namespace engine {

// ---------------------------------------------------------------- construction

Engine::Engine(EngineOptions options)
    : assetsDir_(std::move(options.assetsDir)),
      screenWidth_(options.screenWidth),
      screenHeight_(options.screenHeight),
      logger_(options.logger ? std::move(options.logger) : std::make_shared<platform::Logger>()),
      http_(std::make_unique<platform::HttpClient>()),
      scenes_(std::make_unique<SceneManager>(*this)),
      random_(options.randomSeed.value_or(Random::FreshSeed())) {
  // So that any run can be repeated with the same numbers.
  if (!options.randomSeed) logger_->Info("Random seed: " + std::to_string(random_.seed()));
}

Engine::~Engine() {
  // Routines first: their locals may hold requests that the client must abort.
  routines_.DestroyAll();
  while (!scenes_list_.empty()) UnloadScene(scenes_list_.back().get());
  Collect();
  scenes_.reset();
  http_.reset();
}

// ---------------------------------------------------------------- the frame

void Engine::Tick(double realDt) {
  if (realDt < 0) realDt = 0;
  time_.frameCount++;
  time_.unscaledDeltaTime = realDt;
  time_.deltaTime = realDt * time_.timeScale;
  time_.time += time_.deltaTime;
  time_.unscaledTime += realDt;
  time_.realtimeSinceStartup += realDt;
  logger_->SetClock(time_.realtimeSinceStartup, time_.frameCount);

  {
    CallDepth depth(*this);
    phase_ = 1;
    http_->Poll();
    scenes_->Poll();
    Guarded("Poll", [](FrameSystem& s) { s.Poll(); });
    phase_ = 2;
    input_.BeginFrame();
    Guarded("AfterInput", [](FrameSystem& s) { s.AfterInput(); });
    phase_ = 3;
    RunStarts();
    phase_ = 4;
    RunUpdates(false);
    phase_ = 5;
    routines_.ResumeWaiting();
    phase_ = 6;
    invocations_.RunDue();
    phase_ = 7;
    Guarded("Tweens", [](FrameSystem& s) { s.Tweens(); });
    phase_ = 8;
    RunUpdates(true);
    phase_ = 9;
    Guarded("BeforeGui", [](FrameSystem& s) { s.BeforeGui(); });
    for (std::size_t i = 0, n = components_.size(); i < n; ++i) {
      Component* c = components_[i];
      if (c && (c->frameHooks_ & Component::kGuiHook) && c->started_ && c->isActiveAndEnabled())
        CallLifecycle(c, &Component::OnGUI, "OnGUI");
    }
    Guarded("AfterLate", [](FrameSystem& s) { s.AfterLate(); });
    phase_ = 10;
    routines_.ResumeEndOfFrame();
    phase_ = 11;
    RunDeferred();
    phase_ = 0;
  }
  Collect();  // what the frame destroyed
}

template <class F>
void Engine::Guarded(const char* what, F&& call) {
  // By index: a system may add another.
  for (std::size_t i = 0; i < systems_.size(); ++i) {
    std::shared_ptr<FrameSystem> s = systems_[i];
    try {
      call(*s);
    } catch (...) {
      logger_->Error(std::string("Frame step ") + what + " failed: " + CurrentExceptionText());
    }
  }
}

// Buried objects stay in memory while this runs, so `c` is readable after
// the call even when it destroyed its own object.
void Engine::CallLifecycle(Component* c, void (Component::*hook)(), const char* what) {
  CallDepth depth(*this);
  try {
    (c->*hook)();
  } catch (...) {
    logger_->Error(std::string(what) + " of " + c->TypeName() + " on '" + c->gameObject().name() +
                   "' failed: " + CurrentExceptionText());
  }
}

void Engine::CallHandler(Component& c, const HandlerEntry& h, const Arg& arg) {
  CallDepth depth(*this);
  try {
    h.call(c, arg);
  } catch (...) {
    logger_->Error(std::string("Handler ") + c.TypeName() + "." + h.name + " on '" + c.gameObject().name() +
                   "' failed: " + CurrentExceptionText());
  }
}

void Engine::EnableHook(Component* c) {
  GameObject& g = c->gameObject();
  if (c->enableCalled_ || !c->awoken_ || !c->enabled_ || c->ending_ || c->destroyed_ || !g.live_ || g.dying_ ||
      g.destroyed_ || !g.activeInHierarchy())
    return;
  c->enableCalled_ = true;  // first: a nested deactivation from OnEnable pairs with it
  CallLifecycle(c, &Component::OnEnable, "OnEnable");
}

void Engine::DisableHook(Component* c) {
  if (!c->enableCalled_) return;
  c->enableCalled_ = false;
  CallLifecycle(c, &Component::OnDisable, "OnDisable");
}

void Engine::RegisterComponent(Component* c) {
  c->seq_ = nextSeq_++;
  c->frameHooks_ = c->FrameHooks();
  c->handlers_ = &c->HandlerTableOf();
  c->slot_ = components_.size();
  components_.push_back(c);
}

void Engine::AwakeComponent(Component* c) {
  GameObject& g = c->gameObject();
  // Also called for every component of a waking object; an earlier one's
  // Awake may have deactivated or destroyed it.
  if (c->awoken_ || c->destroyed_ || c->ending_ || !g.live_ || g.dying_ || g.destroyed_ || !g.activeInHierarchy())
    return;
  c->awoken_ = true;
  CallLifecycle(c, &Component::Awake, "Awake");
  EnableHook(c);
}

void Engine::RunStarts() {
  // Components that appear while this runs start in the same pass.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (!c || c->started_ || !c->awoken_ || !c->isActiveAndEnabled()) continue;
    c->started_ = true;
    CallLifecycle(c, &Component::Start, "Start");
  }
}

void Engine::RunUpdates(bool late) {
  for (std::size_t i = 0, n = components_.size(); i < n; ++i) {
    Component* c = components_[i];
    if (!c || !(c->frameHooks_ & (late ? Component::kLateUpdateHook : Component::kUpdateHook)) || !c->started_ ||
        !c->isActiveAndEnabled())
      continue;
    if (late)
      CallLifecycle(c, &Component::LateUpdate, "LateUpdate");
    else
      CallLifecycle(c, &Component::Update, "Update");
  }
}

// ---------------------------------------------------------------- objects

Scene* Engine::AddScene(std::string name) {
  scenes_list_.push_back(std::make_unique<Scene>(*this, std::move(name)));
  return scenes_list_.back().get();
}

void Engine::UnloadScene(Scene* scene) {
  {
    CallDepth depth(*this);
    {
      BuryBatch batch(*this);
      for (GameObject* root : scene->RootObjects()) DestroyNow(root);
      // Objects that the callbacks made meanwhile go too; ones whose
      // destruction is already under way further up the stack finish there,
      // out of the scene. By index, again until a pass finds none: the
      // callbacks may add objects, and burying elsewhere may remove some.
      for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 0; i < scene->objects_.size(); ++i) {
          GameObject* o = scene->objects_[i].get();
          if (o->dying_ || o->destroyed_) continue;
          DestroyNow(o);
          again = true;
        }
      }
    }
    // Before the scene goes, also what an enclosing batch left.
    BuryDoomed();
    for (auto& o : scene->objects_) {
      o->scene_ = nullptr;
      graveyard_.push_back(std::move(o));
    }
    scene->objects_.clear();
  }
  if (activeScene_ == scene) activeScene_ = nullptr;
  scenes_list_.erase(
      std::remove_if(scenes_list_.begin(), scenes_list_.end(), [&](auto& s) { return s.get() == scene; }),
      scenes_list_.end());
}

GameObject* Engine::CreateObject(std::string name, Transform* parent, bool rect) {
  Scene* scene = parent ? parent->gameObject().scene() : activeScene_;
  if (!scene) {
    scene = AddScene("Untitled");
    activeScene_ = scene;
  }
  GameObject* o = scene->Adopt(std::make_unique<GameObject>(*this, scene, std::move(name), rect));
  if (parent) o->transform().SetParent(parent, false);
  return o;
}

GameObject* Engine::Instantiate(const Prefab& prefab, Transform* parent) {
  return InstantiateAt(prefab, parent, nullptr);
}

GameObject* Engine::Instantiate(const Template& t, Transform* parent) {
  if (!t) {
    logger_->Error("The object to instantiate is null: the template setting is empty.");
    return nullptr;
  }
  return InstantiateAt(*t.prefab(), parent, nullptr);
}

GameObject* Engine::Instantiate(const Template& t, Transform* parent, const Vec3& worldPosition) {
  if (!t) {
    logger_->Error("The object to instantiate is null: the template setting is empty.");
    return nullptr;
  }
  return InstantiateAt(*t.prefab(), parent, &worldPosition);
}

GameObject* Engine::InstantiateAt(const Prefab& prefab, Transform* parent, const Vec3* worldPosition) {
  Scene* scene = parent ? parent->gameObject().scene() : activeScene_;
  if (!scene) {
    scene = AddScene("Untitled");
    activeScene_ = scene;
  }
  SceneBuilder builder(*this, prefab.source, prefab.basePath);
  if (!builder.BuildOne(prefab.node, scene, parent)) {
    logger_->Error(builder.error());
    return nullptr;
  }
  GameObject* root = builder.Roots().front();
  root->SetName(prefab.name + "(Clone)");
  if (worldPosition) root->transform().SetPosition(*worldPosition);
  for (auto& s : systems_) s->Instantiated(*root, prefab);
  builder.Activate();
  return root;
}

void Engine::Destroy(GameObject* object, double delay) {
  if (!object || object->destroyed_) return;
  const double at = time_.time + std::max(0.0, delay);
  pendingDestroy_.push_back({object, at});
  nextDestroyAt_ = std::min(nextDestroyAt_, at);
}

void Engine::Destroy(Component* component) {
  if (component && !component->destroyed_) pendingComponentDestroy_.push_back(component);
}

void Engine::DestroyImmediate(GameObject* object) {
  if (!object) return;
  DestroyNow(object);
  Collect();
}

void Engine::EndComponent(Component* c) {
  if (c->destroyed_) return;
  c->ending_ = true;
  DisableHook(c);
  if (c->awoken_) CallLifecycle(c, &Component::OnDestroy, "OnDestroy");
  c->destroyed_ = true;
  routines_.StopAll(c);
  invocations_.Cancel(c, nullptr);
  if (c->slot_ < components_.size() && components_[c->slot_] == c) components_[c->slot_] = nullptr;
  pendingComponentDestroy_.erase(std::remove(pendingComponentDestroy_.begin(), pendingComponentDestroy_.end(), c),
                                 pendingComponentDestroy_.end());
}

void Engine::DestroyNow(GameObject* o) {
  // A request from the callbacks of a destruction already under way changes nothing.
  if (o->destroyed_ || o->dying_) return;
  CallDepth depth(*this);
  std::vector<GameObject*> tree;
  std::function<void(GameObject*)> collect = [&](GameObject* g) {
    if (g->dying_ || g->destroyed_) return;
    g->dying_ = true;
    tree.push_back(g);
    for (Transform* c : g->transform().children()) collect(&c->gameObject());
  };
  collect(o);
  // By index throughout: the callbacks may add components (refused) and
  // objects, re-parent, or destroy other objects.
  for (GameObject* g : tree)
    for (std::size_t i = 0; i < g->components_.size(); ++i) DisableHook(g->components_[i].get());
  for (GameObject* g : tree) {
    for (std::size_t i = 0; i < g->components_.size(); ++i) EndComponent(g->components_[i].get());
    g->destroyed_ = true;
    Guarded("ObjectDestroyed", [g](FrameSystem& s) { s.ObjectDestroyed(*g); });
  }
  // Children the callbacks put under the tree go with it.
  for (GameObject* g : tree) {
    std::vector<Transform*> kids = g->transform().children();
    for (Transform* k : kids) DestroyNow(&k->gameObject());
  }
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    GameObject* g = *it;
    g->transform().DetachFromParent();
    for (Transform* child : g->transform().children()) child->parent_ = nullptr;
    ++hierarchyVersion_;
    g->transform().children_.clear();
    g->transform().holes_ = 0;
  }
  if (buryBatch_ > 0)
    doomed_.push_back(std::move(tree));
  else if (tree.size() == 1)
    Bury(tree.front());
  else
    BuryTrees({std::move(tree)});
}

// ---------------------------------------------------------------- burial

void Engine::BuryDoomed() {
  // Burying runs no component code, so nothing is doomed meanwhile.
  std::vector<std::vector<GameObject*>> trees = std::move(doomed_);
  doomed_.clear();
  if (!trees.empty()) BuryTrees(trees);
}

void Engine::BuryTrees(const std::vector<std::vector<GameObject*>>& trees) {
  // One pass over each scene instead of a search per object, so that a
  // container of a million tiles goes in linear time.
  std::unordered_map<const GameObject*, std::unique_ptr<GameObject>> taken;
  std::vector<Scene*> scenes;
  for (const auto& tree : trees)
    for (GameObject* g : tree) {
      if (!g->scene_) continue;
      taken.emplace(g, nullptr);
      if (std::find(scenes.begin(), scenes.end(), g->scene_) == scenes.end()) scenes.push_back(g->scene_);
    }
  for (Scene* scene : scenes) {
    auto& objects = scene->objects_;
    std::size_t kept = 0;
    for (auto& o : objects) {
      // Only destroyed objects are buried: the rest need no search.
      auto found = o->destroyed_ ? taken.find(o.get()) : taken.end();
      if (found != taken.end() && o->scene_ == scene)
        found->second = std::move(o);
      else
        objects[kept++] = std::move(o);
    }
    objects.resize(kept);
  }
  // Tree by tree, children before their parents, as each was taken apart.
  for (const auto& tree : trees)
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
      auto found = taken.find(*it);
      if (found == taken.end() || !found->second) continue;
      (*it)->scene_ = nullptr;
      graveyard_.push_back(std::move(found->second));
    }
}

void Engine::Bury(GameObject* o) {
  if (!o->scene_) return;
  std::unique_ptr<GameObject> owned = o->scene_->Release(o);
  o->scene_ = nullptr;
  if (owned) graveyard_.push_back(std::move(owned));
}

void Engine::Collect() {
  if (callDepth_ > 0) return;
  // Freeing runs component destructors, which may bury more.
  while (!graveyard_.empty()) {
    std::vector<std::unique_ptr<GameObject>> dead = std::move(graveyard_);
    graveyard_.clear();
    dead.clear();
  }
}

void Engine::RunDeferred() {
  while (!pendingComponentDestroy_.empty()) {
    Component* c = pendingComponentDestroy_.front();
    GameObject& g = c->gameObject();
    EndComponent(c);
    auto& list = g.components_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; }), list.end());
  }
  {
    // Every object due goes, in the order asked; one asked for meanwhile
    // without a delay goes in the same frame, after them.
    BuryBatch batch(*this);
    while (time_.time + kTimeEpsilon >= nextDestroyAt_) {
      std::vector<GameObject*> due;  // kept in memory until the frame is over
      std::size_t kept = 0;
      nextDestroyAt_ = std::numeric_limits<double>::infinity();
      for (std::size_t i = 0; i < pendingDestroy_.size(); ++i) {
        PendingDestroy& p = pendingDestroy_[i];
        GameObject* o = p.object.get();
        if (!o) continue;
        if (time_.time + kTimeEpsilon >= p.at) {
          due.push_back(o);
        } else {
          nextDestroyAt_ = std::min(nextDestroyAt_, p.at);
          if (kept != i) pendingDestroy_[kept] = std::move(p);  // a weak reference moved onto itself would go empty
          ++kept;
        }
      }
      pendingDestroy_.resize(kept);
      for (GameObject* o : due) DestroyNow(o);
    }
  }
  scenes_->ActivateReady();
  Compact();
}

void Engine::Compact() {
  std::size_t kept = 0;
  for (Component* c : components_)
    if (c) {
      c->slot_ = kept;
      components_[kept++] = c;
    }
  components_.resize(kept);
  routines_.Compact();
}

// ---------------------------------------------------------------- lookup

void Engine::ForEachObject(const std::function<void(GameObject&)>& fn) const {
  std::function<void(GameObject&)> walk = [&](GameObject& g) {
    if (g.destroyed_) return;
    fn(g);
    std::vector<Transform*> kids = g.transform().children();
    for (Transform* c : kids) walk(c->gameObject());
  };
  for (auto& scene : scenes_list_)
    for (GameObject* root : scene->RootObjects())
      if (root->live_) walk(*root);
}

GameObject* Engine::Find(std::string_view path) const {
  bool anchored = !path.empty() && path.front() == '/';
  if (anchored) path.remove_prefix(1);
  std::vector<std::string_view> parts;
  while (true) {
    auto slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  GameObject* found = nullptr;
  ForEachObject([&](GameObject& g) {
    if (found || !g.live_ || g.name() != parts.back() || !g.activeInHierarchy()) return;
    Transform* t = g.transform().parent();
    for (std::size_t i = parts.size() - 1; i-- > 0;) {
      if (!t || t->gameObject().name() != parts[i]) return;
      t = t->parent();
    }
    if (anchored && t) return;
    found = &g;
  });
  return found;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
  GameObject* found = nullptr;
  ForEachObject([&](GameObject& g) {
    if (!found && g.live_ && g.tag() == tag && g.activeInHierarchy()) found = &g;
  });
  return found;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  ForEachObject([&](GameObject& g) {
    if (g.live_ && g.tag() == tag && g.activeInHierarchy()) out.push_back(&g);
  });
  return out;
}

MessageStatus Engine::SendMessage(std::string_view object, std::string_view method, const Arg& arg, std::string* why) {
  GameObject* g = Find(object);
  if (!g) return MessageStatus::ObjectNotFound;
  return g->SendMessage(method, arg, why);
}

void Engine::UnloadUnusedAssets() {}

// ---------------------------------------------------------------- systems

namespace {
std::string ReadableName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}
}  // namespace

void Engine::AddSystem(std::shared_ptr<FrameSystem> system) {
  const FrameSystem& s = *system;
  if (!systemsByType_.emplace(std::type_index(typeid(s)), system.get()).second)
    throw std::logic_error("The engine already has a " + ReadableName(typeid(s)) + "; each system is installed once.");
  systems_.push_back(std::move(system));
}

void Engine::NoSystem(const std::type_info& type) {
  throw std::logic_error("The engine has no " + ReadableName(type) +
                         "; make the engine with engine::MakeEngine, which installs every engine system.");
}

bool Engine::SystemsBusy() const {
  return std::any_of(systems_.begin(), systems_.end(), [](const auto& s) { return s->Busy(); });
}

void Engine::WaitForSystemWork(long timeoutMs) {
  for (std::size_t i = 0; i < systems_.size(); ++i) {
    std::shared_ptr<FrameSystem> s = systems_[i];
    s->WaitForWork(timeoutMs);
  }
}

}  // namespace engine
