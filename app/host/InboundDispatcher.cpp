/*
 * Turns one line from the host into an action on the runtime and an outcome for the caller.
 * Dispatch parses the line and then tries quit, query, input event and message, in that order.
 * Report logs a failure, keeps it for error() and answers it when the line had an id. The line
 * number, error and id are members that belong to the line in hand, so lines go in one at a time
 * and in the order they arrived.
 */
#include <app/host/InboundDispatcher.h>

#include <engine/snapshot/SceneSnapshot.h>

#include <fmt/format.h>

namespace app {
namespace {

// Visitor over the kinds of inbound line. std::visit needs an overload for every kind, so a newly
// added one must be given its place here too.
struct ToInput {
  std::optional<engine::InputEvent> operator()(const TouchEvent& event) const {
    engine::TouchInput input;
    for (const TouchPoint& point : event.touches) {
      engine::TouchReport touch;
      touch.fingerId = point.id;
      touch.position = {point.x, point.y};
      // The delta is set only when both parts came; with dx alone the touch keeps its default
      // delta.
      if (point.dx && point.dy) touch.deltaPosition = engine::Vec2(*point.dx, *point.dy);
      touch.phase = point.phase;
      input.touches.push_back(touch);
    }
    return input;
  }
  std::optional<engine::InputEvent> operator()(const MouseEvent& event) const {
    engine::MouseInput input;
    // A plain move or wheel event has no button and leaves these fields at their defaults. A
    // button without "down" counts as released.
    if (event.button) {
      input.button = *event.button;
      input.down = event.down.value_or(false);
    }
    // Half a position is ignored: x without y leaves hasPosition as it was.
    if (event.x && event.y) {
      input.hasPosition = true;
      input.position = {*event.x, *event.y};
    }
    input.wheel = event.wheel;
    return input;
  }
  std::optional<engine::InputEvent> operator()(const KeyEvent& event) const {
    return engine::KeyInput{event.key, event.down};
  }
  std::optional<engine::InputEvent> operator()(const AxisEvent& event) const {
    return engine::AxisInput{event.name, event.value};
  }
  std::optional<engine::InputEvent> operator()(const TextEvent& event) const {
    return engine::TextInput{event.text, event.submit};
  }
  std::optional<engine::InputEvent> operator()(const InboundMessage&) const { return std::nullopt; }
  std::optional<engine::InputEvent> operator()(const SceneQuery&) const { return std::nullopt; }
  std::optional<engine::InputEvent> operator()(const QuitCommand&) const { return std::nullopt; }
};

}  // namespace

std::optional<engine::InputEvent> ToEngineInput(const InboundLine& line) { return std::visit(ToInput{}, line); }

InboundDispatcher::Outcome InboundDispatcher::RejectTooLong(size_t bytes, size_t limit) {
  // The dropped line still counts, so the numbers in later messages keep matching the host's own
  // count.
  ++lineNumber_;
  id_.reset();  // the line is gone: no id can be read from it
  return Report(Outcome::Rejected,
                fmt::format("Input line {} skipped: it is {} bytes long, over the limit of {} bytes (the inputLineMax "
                            "setting).",
                            lineNumber_, bytes, limit),
                "");
}

// Returns the outcome it was given, so a caller can report and leave in one statement. `logged`
// carries the line number for the log; `reason` goes to the host without it.
InboundDispatcher::Outcome InboundDispatcher::Report(Outcome outcome, std::string logged, const std::string& reason) {
  error_ = std::move(logged);
  runtime_.log().Error(error_);
  // Both are needed: without an id the host could not match the answer to its line.
  if (id_ && reply_) reply_(FormatErrorReply(*id_, reason));
  return outcome;
}

InboundDispatcher::Outcome InboundDispatcher::Answer(const SceneQuery& query) {
  if (!reply_) {
    error_ = fmt::format("Input line {} skipped: queries have no answer here.", lineNumber_);
    runtime_.log().Error(error_);
    return Outcome::Rejected;
  }
  auto scene = runtime_.engine().System<engine::SceneSnapshot>().Write(query.object.value_or(""));
  if (!scene) {
    const std::string reason = fmt::format("No active object is named '{}'.", *query.object);
    return Report(Outcome::Undelivered,
                  fmt::format("Input line {}: no active object is named '{}'.", lineNumber_, *query.object), reason);
  }
  reply_(FormatSceneReply(query, *scene));
  return Outcome::Delivered;
}

InboundDispatcher::Outcome InboundDispatcher::Dispatch(std::string_view line) {
  // Counted before parsing, so blank and faulty lines advance the number as well.
  ++lineNumber_;
  error_.clear();
  id_.reset();
  try {
    // Inside the try, so an exception from the hook rejects the line instead of reaching the
    // caller.
    if (onLine) onLine(line);
    ParseOutcome parsed = ParseInboundLine(line);
    // Taken before the check for a parsed line, so that a malformed line whose id could be read is
    // still answered.
    id_ = parsed.id;
    if (!parsed.line) {
      // No line and no error means there was nothing to do, which is not worth a log entry.
      if (parsed.error.empty()) return Outcome::Blank;
      return Report(Outcome::Rejected, fmt::format("Input line {} skipped: {}", lineNumber_, parsed.error),
                    parsed.error);
    }
    if (std::holds_alternative<QuitCommand>(*parsed.line)) return Outcome::Quit;
    if (const auto* query = std::get_if<SceneQuery>(&*parsed.line)) return Answer(*query);
    if (auto input = ToEngineInput(*parsed.line)) {
      runtime_.engine().input().Queue(std::move(*input));
      return Outcome::Delivered;
    }
    // Quit, query and input kinds have returned by now, so the variant can only hold a message.
    const auto& message = std::get<InboundMessage>(*parsed.line);
    std::string why;
    switch (runtime_.SendArg(message.object, message.method, message.arg, &why)) {
      case engine::MessageStatus::Delivered: return Outcome::Delivered;
      case engine::MessageStatus::ObjectNotFound: {
        const std::string reason =
            fmt::format("{} was not delivered, no active object is named '{}'.", message.method, message.object);
        return Report(Outcome::Undelivered, fmt::format("Input line {}: {}", lineNumber_, reason), reason);
      }
      case engine::MessageStatus::NoReceiver:
      case engine::MessageStatus::BadArgument:
        return Report(Outcome::Undelivered, fmt::format("Input line {}: {}", lineNumber_, why), why);
    }
    return Outcome::Undelivered;
  } catch (const std::exception& e) {
    // If parsing had finished, id_ is set and the host gets an answer; after an earlier exception
    // the failure is only logged.
    return Report(Outcome::Rejected, fmt::format("Input line {} failed: {}", lineNumber_, e.what()),
                  fmt::format("The line failed: {}", e.what()));
  }
}

}  // namespace app
