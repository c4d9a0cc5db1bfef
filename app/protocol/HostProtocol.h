#pragma once
// The line protocol between `vstudio run` and its host: one JSON object per line,
// UTF-8. Inbound lines are messages to scene objects, input for the next frame, or
// quit; outbound lines are host calls. Screen coordinates are pixels from the
// bottom-left corner.

#include <engine/core/Input.h>
#include <engine/core/Types.h>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app {

// {"object": NAME, "method": HANDLER, "arg": STRING, NUMBER or OBJECT}; without
// "arg" the handler gets no argument. A number reaches int and float handlers as
// a number; an object reaches string handlers as its JSON text.
struct InboundMessage {
  std::string object, method;
  engine::Arg arg;  // none, a string, or a number (int when whole and in range, else float)

  bool operator==(const InboundMessage&) const = default;
};

struct TouchPoint {
  int id;
  engine::TouchPhase phase;  // sent as "began", "moved", "stationary", "ended" or "canceled"
  float x, y;
  std::optional<float> dx, dy;  // both or neither; without them the movement comes from the finger's last position

  bool operator==(const TouchPoint&) const = default;
};

struct TouchEvent {
  std::vector<TouchPoint> touches;

  bool operator==(const TouchEvent&) const = default;
};

// button and down come together (a press or release); x and y come together (the
// pointer position); either pair may be absent.
struct MouseEvent {
  std::optional<int> button;  // 0 left, 1 right, 2 middle
  std::optional<bool> down;
  std::optional<float> x, y;
  float wheel = 0;

  bool operator==(const MouseEvent&) const = default;
};

struct KeyEvent {
  std::string key;
  bool down;

  bool operator==(const KeyEvent&) const = default;
};

struct AxisEvent {
  std::string name;
  float value;

  bool operator==(const AxisEvent&) const = default;
};

// Text typed into the focused input field; `submit` ends the edit after it.
struct TextEvent {
  std::string text;
  bool submit = false;

  bool operator==(const TextEvent&) const = default;
};

// {"query": "scene", "id": ID, "object": NAME}: the scene snapshot (of one
// subtree with "object"), answered by one line {"reply": ID, "scene": {...}}.
struct SceneQuery {
  std::string id;  // the id's JSON text, a number or a string, echoed as it came
  std::optional<std::string> object;

  bool operator==(const SceneQuery&) const = default;
};

struct QuitCommand {
  bool operator==(const QuitCommand&) const = default;
};

using InboundLine =
    std::variant<InboundMessage, TouchEvent, MouseEvent, KeyEvent, AxisEvent, TextEvent, SceneQuery, QuitCommand>;

struct ParseOutcome {
  std::optional<InboundLine> line;  // empty with an empty error: a blank line, skip it
  std::string error;                // one sentence saying what is wrong with the line
  // The JSON text of the line's "id" (a number or a string), when the line is
  // a JSON object that has one; errors about the line are answered under it.
  std::optional<std::string> id;
};

// A JSON number as a message argument: an int when it is whole and fits one,
// else a float; nullopt for a number beyond single precision.
[[nodiscard]] std::optional<engine::Arg> NumberArg(const nlohmann::json& number);

// The argument as shown on a timeline or in a recording: a string as it is,
// a number in its shortest form, none as "".
[[nodiscard]] std::string ArgText(const engine::Arg& arg);

[[nodiscard]] ParseOutcome ParseInboundLine(std::string_view line);  // never throws

// The line a host would send for a message: {"object":..,"method":..,"arg":..}.
[[nodiscard]] std::string FormatInboundMessage(const std::string& object, const std::string& method,
                                               const engine::Arg& arg);

// {"call":"METHOD","args":["..."]} without a trailing newline; invalid UTF-8 becomes U+FFFD.
[[nodiscard]] std::string FormatHostCall(const std::string& method, const std::vector<std::string>& args);

// {"reply":ID,"scene":SNAPSHOT} and {"reply":ID,"error":"..."}, without a trailing newline.
[[nodiscard]] std::string FormatSceneReply(const SceneQuery& query, const std::string& snapshotJson);
[[nodiscard]] std::string FormatQueryError(const SceneQuery& query, const std::string& error);
// {"reply":ID,"error":"..."} for any line that carried an id; `id` is its JSON text.
[[nodiscard]] std::string FormatErrorReply(const std::string& id, const std::string& error);

}  // namespace app
