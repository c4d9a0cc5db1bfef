/*
 * Keeps a scene object's active state, its components and the delivery of messages to them. An
 * object is active only while its own flag and those of all its ancestors are set; a flag change
 * that alters this answer is carried down the subtree, waking, enabling or disabling components.
 * Hooks and handlers called from these loops can change the object under them, so the loops go by
 * index and check the state again at each step.
 */
#include <engine/core/GameObject.h>

#include <engine/core/Engine.h>
#include <engine/core/RectTransform.h>

namespace engine {

GameObject::GameObject(Engine& engine, Scene* scene, std::string name, bool rectTransform)
    : engine_(&engine), scene_(scene), name_(std::move(name)) {
  if (rectTransform)
    transform_ = std::make_unique<RectTransform>(*this);
  else
    transform_ = std::make_unique<Transform>(*this);
}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
  // Asked for every component every frame; walked again only after a change.
  if (activeVersion_ == engine_->hierarchyVersion_) return activeCached_;
  // The engine's version starts at 1 and activeVersion_ at 0, so the first call walks the parents.
  // The walk stops at the first inactive object.
  bool active = true;
  for (const Transform* t = transform_.get(); t && active; t = t->parent()) active = t->gameObject().activeSelf_;
  activeCached_ = active;
  activeVersion_ = engine_->hierarchyVersion_;
  return active;
}

void GameObject::HierarchyChanged() { ++engine_->hierarchyVersion_; }

void GameObject::SetActive(bool active) {
  if (active == activeSelf_ || destroyed_) return;
  // Order matters: the old answer is taken before the flag is written, and the version is raised
  // before the new one is asked for, or the cache would return the old answer again. Under an
  // inactive parent both answers are false, so only the flag changes and no hook runs.
  bool was = activeInHierarchy();
  activeSelf_ = active;
  HierarchyChanged();
  bool now = activeInHierarchy();
  // The layout pass skipped it while it was inactive.
  if (active) transform_->MarkLayoutDirty();
  if (was != now) PropagateActivation(now);
}

void GameObject::PropagateActivation(bool nowActive) {
  if (!live_) return;
  // Hooks may destroy, re-parent or (de)activate again; a nested change that
  // leaves the object in the other state has done the rest of the work.
  auto stillWanted = [&] { return !destroyed_ && activeInHierarchy() == nowActive; };
  // The size is read again on each pass because a hook may add components, which can also move the
  // vector's storage.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    if (!stillWanted()) return;
    Component* c = components_[i].get();
    if (c->destroyed_) continue;
    if (nowActive) {
      if (!c->awoken_)
        engine_->AwakeComponent(c);
      else
        engine_->EnableHook(c);
    } else {
      // Routines end before the disable hook runs; the activating branch does not restart them.
      engine_->routines().StopAll(c);
      engine_->DisableHook(c);
    }
  }
  // A child that is inactive itself does not change.
  std::vector<Transform*> kids = transform_->children();
  // This loop runs over a copy, since hooks may add or move children.
  for (Transform* child : kids) {
    if (!stillWanted()) return;
    GameObject& g = child->gameObject();
    if (!g.destroyed_ && g.activeSelf_) g.PropagateActivation(nowActive);
  }
}

Component* GameObject::AddComponent(std::unique_ptr<Component> c) {
  if (destroyed_ || dying_) {
    engine_->log().Error("Can't add " + std::string(c->TypeName()) + " to '" + name_ + "': the object is " +
                         (destroyed_ ? "destroyed." : "being destroyed."));
    return nullptr;
  }
  // The owner is set and the component registered before it can wake. On an inactive object waking
  // waits for PropagateActivation.
  Component* raw = c.get();
  raw->gameObject_ = this;
  components_.push_back(std::move(c));
  engine_->RegisterComponent(raw);
  if (live_ && activeInHierarchy()) engine_->AwakeComponent(raw);
  return raw;
}

Component* GameObject::GetComponentByType(std::string_view typeName) const {
  // Compares the reported name exactly, so a base type's name does not find a derived class
  // reporting its own.
  for (auto& c : components_)
    if (!c->destroyed_ && typeName == c->TypeName()) return c.get();
  return nullptr;
}

namespace {
// Out of the way of the delivery loop, which runs for every message.
void Report(Engine& engine, std::string text, std::string* why) {
  if (!why) return engine.log().Error(text);
  // Several failures in one delivery are joined with spaces.
  if (!why->empty()) *why += ' ';
  *why += text;
}
[[gnu::noinline, gnu::cold]] void ReportBadArgument(Engine& engine, std::string_view method, const Component& c,
                                                    const std::string& object, ArgKind param, const Arg& arg,
                                                    std::string* why) {
  Report(engine,
         "Failed to call " + std::string(method) + " on " + c.TypeName() + " of '" + object + "': it takes " +
             ArgKindName(param) + ", the message carries " + ArgKindName(KindOf(arg)) + ".",
         why);
}
[[gnu::noinline, gnu::cold]] void ReportNoReceiver(Engine& engine, std::string_view method, const std::string& object,
                                                   std::string* why) {
  Report(engine, "SendMessage " + std::string(method) + " has no receiver! (object '" + object + "')", why);
}
}  // namespace

MessageStatus GameObject::SendMessage(std::string_view method, const Arg& arg, std::string* why) {
  bool any = false;
  MessageStatus status = MessageStatus::Delivered;
  for (std::size_t i = 0; i < components_.size() && !destroyed_; ++i) {
    Component* c = components_[i].get();
    if (c->destroyed_) continue;
    const HandlerEntry* h = c->handlers_->Find(method);  // set when the component was added
    if (!h) continue;
    any = true;
    // Lives until the handler returns, since the adapted argument may point into it.
    Arg scratch;
    // The argument as it came, the usual case, without a call.
    const Arg* adapted = h->param == ArgKind::None || h->param == KindOf(arg) ? &arg : AdaptArg(h->param, arg, scratch);
    if (!adapted) {
      ReportBadArgument(*engine_, method, *c, name_, h->param, arg, why);
      // One mismatch marks the whole result: if the first component rejects the argument and the
      // second accepts it, the second still runs and the caller gets BadArgument.
      status = MessageStatus::BadArgument;
      continue;
    }
    engine_->CallHandler(*c, *h, *adapted);
  }
  if (!any) {
    ReportNoReceiver(*engine_, method, name_, why);
    return MessageStatus::NoReceiver;
  }
  return status;
}

}  // namespace engine
