#pragma once
// A message named in code: the name scenes and hosts know it by, and the type
// of the one argument it carries (none, a string, a string that may be
// missing, an int or a float). Each is declared once, as a constant in a
// header beside the other protocol words of its receivers, and both the bind
// and every sender use that constant, so a misspelled name or an argument of
// the wrong type fails to compile:
//
//   inline constexpr engine::Message<std::string> kVrBarrageTips{"VrBarrageTips"};
//   h.Add(kVrBarrageTips, &Comment::VrBarrageTips);                     // checks the parameter
//   engine().SendMessage(kBarrageManageObject, kVrBarrageTips, text);   // checks the argument
//
// Names that come from outside (host lines, scene files, button bindings)
// reach the same handler tables as strings.

#include <engine/core/Types.h>

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace engine {

template <class A = void>
struct Message {
  static_assert(std::is_void_v<A> || std::is_same_v<A, std::string> || std::is_same_v<A, std::optional<std::string>> ||
                    std::is_same_v<A, int> || std::is_same_v<A, float>,
                "a message carries no argument, a string, an optional string, an int or a float");
  using Argument = A;
  constexpr explicit Message(const char* n) : name(n) {}
  const char* name;
};

// What a sender may give for a message's argument, and the Arg it becomes.
template <class A>
struct MessageArgument;

template <>
struct MessageArgument<std::string> {
  template <class V>
  static constexpr bool kAccepts = std::is_convertible_v<V, std::string_view>;
  template <class V>
  static Arg Make(V&& v) {
    return std::string(std::forward<V>(v));
  }
};

// A missing string travels as a message without an argument.
template <>
struct MessageArgument<std::optional<std::string>> {
  template <class V>
  static constexpr bool kAccepts = std::is_convertible_v<V, std::string_view> ||
                                   std::is_same_v<std::remove_cvref_t<V>, std::optional<std::string>> ||
                                   std::is_same_v<std::remove_cvref_t<V>, std::nullopt_t>;
  template <class V>
  static Arg Make(V&& v) {
    if constexpr (std::is_same_v<std::remove_cvref_t<V>, std::nullopt_t>)
      return Arg{};
    else if constexpr (std::is_same_v<std::remove_cvref_t<V>, std::optional<std::string>>)
      return v ? Arg(*std::forward<V>(v)) : Arg{};
    else
      return std::string(std::forward<V>(v));
  }
};

// Numbers as they are: no narrowing, no widening on the way in.
template <>
struct MessageArgument<int> {
  template <class V>
  static constexpr bool kAccepts = std::is_same_v<std::remove_cvref_t<V>, int>;
  static Arg Make(int v) { return v; }
};

template <>
struct MessageArgument<float> {
  template <class V>
  static constexpr bool kAccepts = std::is_same_v<std::remove_cvref_t<V>, float>;
  static Arg Make(float v) { return v; }
};

template <class V, class A>
concept ArgumentOf = !std::is_void_v<A> && MessageArgument<A>::template kAccepts<V>;

// The parameter type of a handler method, in the terms of Message.
template <class M>
struct HandlerParameter {};
template <class C>
struct HandlerParameter<void (C::*)()> {
  using Type = void;
};
template <class C>
struct HandlerParameter<void (C::*)(std::string)> {
  using Type = std::string;
};
template <class C>
struct HandlerParameter<void (C::*)(const std::string&)> {
  using Type = std::string;
};
template <class C>
struct HandlerParameter<void (C::*)(const std::optional<std::string>&)> {
  using Type = std::optional<std::string>;
};
template <class C>
struct HandlerParameter<void (C::*)(int)> {
  using Type = int;
};
template <class C>
struct HandlerParameter<void (C::*)(float)> {
  using Type = float;
};

template <class M, class A>
concept HandlerFor = requires {
  typename HandlerParameter<M>::Type;
}
&&std::is_same_v<typename HandlerParameter<M>::Type, A>;

}  // namespace engine
