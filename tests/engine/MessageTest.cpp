/*
 * Checks typed messages, where a constant carries both the name and the argument type of a
 * message. The static assertions settle at compile time which sends and binds are accepted, and
 * the tests then send real messages to a component that writes down what it heard. Sending by
 * plain name reaches the same handlers, but there the argument is checked while running and a
 * mismatch comes back as a status.
 */
#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/Message.h>

#include <optional>
#include <string>
#include <vector>

using namespace engine;

namespace {

inline constexpr Message<> kPing{"Ping"};
inline constexpr Message<std::string> kSay{"Say"};
inline constexpr Message<std::optional<std::string>> kOpen{"Open"};
inline constexpr Message<int> kCount{"Count"};
inline constexpr Message<float> kScale{"Scale"};

class Listener : public Component {
  VSTUDIO_COMPONENT(Listener)
 public:
  // Binds under the same constants that the senders use, so name and argument type are stated in
  // one place and a handler of the wrong type does not compile.
  static void Bind(Handlers<Listener>& h) {
    h.Add(kPing, &Listener::Ping);
    h.Add(kSay, &Listener::Say);
    h.Add(kOpen, &Listener::Open);
    h.Add(kCount, &Listener::Count);
    h.Add(kScale, &Listener::Scale);
  }
  void Ping() { heard.push_back("ping"); }
  void Say(const std::string& s) { heard.push_back("say " + s); }
  void Open(const std::optional<std::string>& s) { heard.push_back(s ? "open " + *s : "open nothing"); }
  void Count(int n) { heard.push_back("count " + std::to_string(n)); }
  void Scale(float f) { heard.push_back("scale " + std::to_string(f)); }
  std::vector<std::string> heard;
};

// Whether a sender's line compiles: the argument must be of the message's type.
template <class M, class... V>
concept Sendable = requires(Engine& e, const M& m, V&&... v) {
  // Inside a requires expression an ill-formed call makes the concept false instead of stopping
  // the build, which is how the refusals below can be asserted.
  e.SendMessage("o", m, std::forward<V>(v)...);
};

static_assert(Sendable<Message<>>);
static_assert(!Sendable<Message<>, std::string>);
static_assert(Sendable<Message<std::string>, std::string>);
static_assert(Sendable<Message<std::string>, const char*>);
static_assert(!Sendable<Message<std::string>>);
static_assert(!Sendable<Message<std::string>, int>);
// An optional may be empty, so it can't stand in for a required string. The reverse is accepted
// further down: a plain string fits an optional argument.
static_assert(!Sendable<Message<std::string>, std::optional<std::string>>);
static_assert(Sendable<Message<std::optional<std::string>>, std::nullopt_t>);
static_assert(Sendable<Message<std::optional<std::string>>, std::string>);
static_assert(Sendable<Message<int>, int>);
// Number types must match exactly. Even conversions that C++ would do silently, such as float to
// int or double to float, are refused.
static_assert(!Sendable<Message<int>, float>);
static_assert(!Sendable<Message<int>, std::string>);
static_assert(Sendable<Message<float>, float>);
static_assert(!Sendable<Message<float>, double>);

// Whether a bind compiles: the handler must take the message's argument type.
template <class M, class F>
concept Bindable = requires(Handlers<Listener>& h, const M& m, F f) {
  h.Add(m, f);
};

static_assert(Bindable<Message<>, void (Listener::*)()>);
static_assert(!Bindable<Message<>, void (Listener::*)(const std::string&)>);
// Taking the string by value is fine; what counts is the argument type without reference and
// const.
static_assert(Bindable<Message<std::string>, void (Listener::*)(std::string)>);
static_assert(!Bindable<Message<std::string>, void (Listener::*)(int)>);
// Refused although a string converts to an optional implicitly, and the same goes for the int
// message with a float handler below.
static_assert(!Bindable<Message<std::string>, void (Listener::*)(const std::optional<std::string>&)>);
static_assert(!Bindable<Message<int>, void (Listener::*)(float)>);

}  // namespace

TEST(Message, ADeclaredMessageReachesTheHandlerBoundUnderIt) {
  testsupport::EngineHarness h;
  auto* l = h.engine().CreateObject("listener")->AddComponent<Listener>();
  EXPECT_EQ(h.engine().SendMessage("listener", kPing), MessageStatus::Delivered);
  EXPECT_EQ(h.engine().SendMessage("listener", kSay, "你好"), MessageStatus::Delivered);
  EXPECT_EQ(h.engine().SendMessage("listener", kOpen, std::nullopt), MessageStatus::Delivered);
  EXPECT_EQ(h.engine().SendMessage("listener", kOpen, std::optional<std::string>("a")), MessageStatus::Delivered);
  EXPECT_EQ(h.engine().SendMessage("listener", kCount, 3), MessageStatus::Delivered);
  EXPECT_EQ(h.engine().SendMessage("listener", kScale, 0.5f), MessageStatus::Delivered);
  EXPECT_EQ(h.engine().SendMessage("nobody", kPing), MessageStatus::ObjectNotFound);
  EXPECT_EQ(l->heard, (std::vector<std::string>{"ping", "say 你好", "open nothing", "open a", "count 3",
                                                "scale " + std::to_string(0.5f)}));
}

TEST(Message, TheNameOfADeclaredMessageStillReachesItsHandlerFromOutside) {
  testsupport::EngineHarness h;
  auto* l = h.engine().CreateObject("listener")->AddComponent<Listener>();
  EXPECT_EQ(h.engine().SendMessage("listener", "Say", std::string("host")), MessageStatus::Delivered);
  // With no argument given, the handler for an optional string is still called and receives an
  // empty optional.
  EXPECT_EQ(h.engine().SendMessage("listener", "Open"), MessageStatus::Delivered);
  // The text "3" is not parsed into a number. The handler is not called, so no "count" entry
  // appears in heard.
  EXPECT_EQ(h.engine().SendMessage("listener", "Count", std::string("3")), MessageStatus::BadArgument);
  EXPECT_EQ(l->heard, (std::vector<std::string>{"say host", "open nothing"}));
}
