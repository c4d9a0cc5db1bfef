#pragma once
// A scene object: name, tag, layer, active flag, transform, components.

#include <engine/core/Component.h>
#include <engine/core/Transform.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace engine {

class Engine;

namespace detail {
// A dynamic_cast that misses compares type names; the answer for one
// concrete class (and where its T part sits) never changes, so it is kept:
// in a few direct-mapped slots over the class's type_info address, which
// serve nearly every lookup of a frame, and behind them in a map.
template <class T>
T* CastComponent(Component* c) {
  if (!c) return nullptr;
  constexpr std::ptrdiff_t kNotT = PTRDIFF_MIN;
  struct Slot {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
  };
  thread_local Slot slots[64];
  thread_local std::unordered_map<const std::type_info*, std::ptrdiff_t> offsets;
  const std::type_info* type = &typeid(*c);
  Slot& slot = slots[(reinterpret_cast<std::uintptr_t>(type) >> 3) % 64];
  if (slot.type != type) {
    auto it = offsets.find(type);
    if (it == offsets.end()) {
      T* t = dynamic_cast<T*>(c);
      it = offsets.emplace(type, t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNotT).first;
    }
    slot = {type, it->second};
  }
  return slot.offset == kNotT ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + slot.offset);
}
}  // namespace detail
class Scene;

enum class MessageStatus { Delivered, NoReceiver, ObjectNotFound, BadArgument };

class GameObject {
 public:
  GameObject(Engine& engine, Scene* scene, std::string name, bool rectTransform = false);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void SetLayer(int l) { layer_ = l; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);

  Transform& transform() const { return *transform_; }
  Engine& engine() const { return *engine_; }
  Scene* scene() const { return scene_; }
  bool IsDestroyed() const { return destroyed_; }

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<A>(args)...)));
  }
  // nullptr, with an error logged, on an object that is destroyed or being destroyed.
  Component* AddComponent(std::unique_ptr<Component> c);

  template <class T>
  T* GetComponent() const {
    if constexpr (std::is_base_of_v<Transform, T>) {
      return dynamic_cast<T*>(transform_.get());
    } else {
      for (auto& c : components_)
        if (auto* t = detail::CastComponent<T>(c.get()); t && !c->IsDestroyed()) return t;
      return nullptr;
    }
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = detail::CastComponent<T>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  Component* GetComponentByType(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Runs the handler on every component that has it, at once. Logs an error
  // when none has it, or when a handler takes another kind of argument; with
  // `why` the error goes there instead, for a caller that reports it itself.
  // Delivery stops when a handler destroys the object.
  MessageStatus SendMessage(std::string_view method, const Arg& arg = {}, std::string* why = nullptr);

  // Expires when the object is freed; see Weak.h.
  std::weak_ptr<const void> LifeToken() const { return life_; }

 private:
  friend class Engine;
  friend class RoutineScheduler;
  friend class Scene;
  friend class Transform;
  friend class SceneBuilder;

  void PropagateActivation(bool nowActive);
  void HierarchyChanged();  // after any write of an active flag or a parent

  Engine* engine_;
  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool live_ = true;    // false while a scene or template is being built
  bool dying_ = false;  // its destruction has begun: no new components, no waking
  bool destroyed_ = false;
  mutable std::uint64_t activeVersion_ = 0;  // the hierarchy version activeCached_ is from
  mutable bool activeCached_ = false;
  std::unique_ptr<Transform> transform_;
  std::vector<std::unique_ptr<Component>> components_;
  std::shared_ptr<const void> life_ = std::make_shared<int>(0);
};

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (Transform* child : transform_->children())
    if (auto* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy()) return out;
  for (T* t : GetComponents<T>()) out.push_back(t);
  for (Transform* child : transform_->children())
    for (T* t : child->gameObject().GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
  return out;
}

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}

}  // namespace engine
