#pragma once
// Handlers reachable by name: scene object messages, timed invocations and
// scene button bindings all go through one table per component class, which
// the class declares once in its static Bind(). A handler that code sends
// to is bound under its Message constant (Message.h).

#include <engine/core/Message.h>
#include <engine/core/Types.h>

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Component;

struct HandlerEntry {
  std::string name;
  ArgKind param = ArgKind::None;  // what the method takes
  std::function<void(Component&, const Arg&)> call;
  // A method without a parameter, as the bind wrote it and as a method of
  // the table's class, so that a timed invocation finds its entry by either.
  std::any method = {}, tableMethod = {};
};

class HandlerTable {
 public:
  const HandlerEntry* Find(std::string_view name) const;  // nullptr when absent
  // The entry the method's name reaches, when that entry calls this method;
  // nullptr when the table has none such.
  template <class C>
  const HandlerEntry* FindMethod(void (C::*method)()) const;
  void Add(HandlerEntry entry);  // a later entry of the same name wins
  const std::vector<HandlerEntry>& Entries() const { return entries_; }

 private:
  std::vector<HandlerEntry> entries_;
};

template <class C>
const HandlerEntry* HandlerTable::FindMethod(void (C::*method)()) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    for (const std::any* bound : {&it->method, &it->tableMethod})
      if (const auto* m = std::any_cast<void (C::*)()>(bound); m && *m == method)
        return Find(it->name) == &*it ? &*it : nullptr;
  return nullptr;
}

// Methods of T or of a class below it; a handler named by a Message must take
// the message's argument type.
template <class T>
class Handlers {
 public:
  explicit Handlers(HandlerTable& table) : table_(table) {}

  template <class A, class M>
  requires HandlerFor<M, A>
  void Add(const Message<A>& message, M method) { Add(std::string(message.name), method); }

  template <class C>
  void Add(std::string name, void (C::*m)()) {
    static_assert(std::is_base_of_v<C, T>);
    HandlerEntry e{std::move(name), ArgKind::None, [m](Component& c, const Arg&) { (static_cast<T&>(c).*m)(); }};
    e.method = m;
    e.tableMethod = static_cast<void (T::*)()>(m);
    table_.Add(std::move(e));
  }
  template <class C>
  void Add(std::string name, void (C::*m)(std::string)) {
    static_assert(std::is_base_of_v<C, T>);
    table_.Add({std::move(name), ArgKind::String,
                [m](Component& c, const Arg& a) { (static_cast<T&>(c).*m)(std::get<std::string>(a)); }});
  }
  template <class C>
  void Add(std::string name, void (C::*m)(const std::string&)) {
    static_assert(std::is_base_of_v<C, T>);
    table_.Add({std::move(name), ArgKind::String,
                [m](Component& c, const Arg& a) { (static_cast<T&>(c).*m)(std::get<std::string>(a)); }});
  }
  // A string parameter that may also be missing: a message without an
  // argument arrives as nullopt.
  template <class C>
  void Add(std::string name, void (C::*m)(const std::optional<std::string>&)) {
    static_assert(std::is_base_of_v<C, T>);
    table_.Add({std::move(name), ArgKind::StringOrNone, [m](Component& c, const Arg& a) {
                  const auto* s = std::get_if<std::string>(&a);
                  (static_cast<T&>(c).*m)(s ? std::optional<std::string>(*s) : std::nullopt);
                }});
  }
  template <class C>
  void Add(std::string name, void (C::*m)(int)) {
    static_assert(std::is_base_of_v<C, T>);
    table_.Add({std::move(name), ArgKind::Int,
                [m](Component& c, const Arg& a) { (static_cast<T&>(c).*m)(std::get<int>(a)); }});
  }
  template <class C>
  void Add(std::string name, void (C::*m)(float)) {
    static_assert(std::is_base_of_v<C, T>);
    table_.Add({std::move(name), ArgKind::Float,
                [m](Component& c, const Arg& a) { (static_cast<T&>(c).*m)(std::get<float>(a)); }});
  }

 private:
  HandlerTable& table_;
};

template <class T>
HandlerTable BuildHandlerTable() {
  HandlerTable table;
  Handlers<T> h(table);
  T::Bind(h);
  return table;
}

// Adapts an argument to a handler's parameter: int widens to float; a handler
// without a parameter accepts any argument. Gives `in` itself when it fits as
// it is (no copy), else the adapted value in `scratch`, or nullptr when they
// do not fit.
const Arg* AdaptArg(ArgKind param, const Arg& in, Arg& scratch);

}  // namespace engine

// Declares a component class to the engine: its type name and handler table.
// The class provides `static void Bind(engine::Handlers<Type>& h)` when it has
// handlers; without one it inherits an empty table.
#define VSTUDIO_COMPONENT(Type) VSTUDIO_COMPONENT_AS(Type, #Type)

// The same, for a class whose scene files know it by another name: scenes,
// templates, references, logs and snapshots all see `sceneName`.
#define VSTUDIO_COMPONENT_AS(Type, sceneName)                                                             \
 public:                                                                                                  \
  static constexpr const char* kTypeName = sceneName;                                                     \
  const char* TypeName() const override { return kTypeName; }                                             \
  /* A hook neither declared nor inherited from a class below Component is its empty one. */              \
  unsigned FrameHooks() const override {                                                                  \
    using Base = ::engine::Component;                                                                     \
    return (std::is_same_v<decltype(&Type::Update), void (Base::*)()> ? 0u : Base::kUpdateHook) |         \
           (std::is_same_v<decltype(&Type::LateUpdate), void (Base::*)()> ? 0u : Base::kLateUpdateHook) | \
           (std::is_same_v<decltype(&Type::OnGUI), void (Base::*)()> ? 0u : Base::kGuiHook);              \
  }                                                                                                       \
  const ::engine::HandlerTable& HandlerTableOf() const override {                                         \
    static const ::engine::HandlerTable table = ::engine::BuildHandlerTable<Type>();                      \
    return table;                                                                                         \
  }                                                                                                       \
                                                                                                          \
 private:
