/*
 * Turns one line of the host's text into a typed event, and builds the lines that go back.
 * ParseInboundLine screens the raw text, parses it as JSON and passes the object to a chain of
 * parsers, picked first by which key is present and then by the input kind. A parser that meets a
 * bad field throws a LineError through Fail, and ParseInboundLine turns it into the outcome's
 * error text, so parsers return only complete values. The formatters work alone and keep no state;
 * they take a query's id as JSON text and put it into the reply unchanged.
 */
#include <app/protocol/HostProtocol.h>

#include <platform/json/Json.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace app {
namespace {

using nlohmann::json;

struct PhaseWord {
  std::string_view word;
  engine::TouchPhase phase;
};
// Matched exactly, case included. The error text in ParseTouch spells out the same words, so a new
// phase must be added in both places.
constexpr PhaseWord kPhases[] = {{"began", engine::TouchPhase::Began},
                                 {"moved", engine::TouchPhase::Moved},
                                 {"stationary", engine::TouchPhase::Stationary},
                                 {"ended", engine::TouchPhase::Ended},
                                 {"canceled", engine::TouchPhase::Canceled}};
// The messages in ParseMouse name 0, 1 and 2 outright and must change along with this.
constexpr int kMaxMouseButton = 2;

// Not derived from std::exception, so it needs its own handler in ParseInboundLine, which keeps
// these texts apart from library failures.
struct LineError {
  std::string text;
};

// Being noreturn lets functions such as ParseInput end in a Fail without a return value.
[[noreturn]] void Fail(std::string text) { throw LineError{std::move(text)}; }

using platform::json::TypeName;

// The pointer refers into `object` and lives no longer than it. A key whose value is JSON null
// still counts as present, so "dx": null is an error rather than an omitted field.
const json* Find(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Rejects numbers a float cannot hold instead of turning them into infinity.
std::optional<float> AsFloat(const json* value) {
  // Taking null lets callers pass Find's result straight in; an absent key then fails like a wrong
  // type.
  if (!value || !value->is_number()) return std::nullopt;
  double d = value->get<double>();
  if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return std::nullopt;
  return static_cast<float>(d);
}

// Goes by how the number was written: 7 is an integer here, 7.0 is not and gives nullopt.
std::optional<int> AsInt(const json* value) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  // Large unsigned values must be compared as unsigned: read as int64, 18446744073709551615 would
  // become -1 and pass the range check below.
  if (value->is_number_unsigned()) {
    auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(u);
  }
  auto i = value->get<std::int64_t>();
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(i);
}

std::string RequireText(const json& object, const char* key, std::string_view subject) {
  const json* value = Find(object, key);
  // The type test must come first, since get_ref throws the library's own exception on anything
  // but a string.
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) {
    Fail(fmt::format("{} needs a non-empty string '{}'.", subject, key));
  }
  return value->get<std::string>();
}

// An absent key, a wrong type and a value out of range, such as 1e39, all give the same message.
float RequireFloat(const json& object, const char* key, std::string_view subject) {
  auto value = AsFloat(Find(object, key));
  if (!value) Fail(fmt::format("{} needs a number '{}'.", subject, key));
  return *value;
}

// Only an absent key yields nullopt; a value that is present but unusable fails the line instead
// of being ignored.
std::optional<float> OptionalFloat(const json& object, const char* key, std::string_view subject) {
  const json* value = Find(object, key);
  if (!value) return std::nullopt;
  auto number = AsFloat(value);
  if (!number) Fail(fmt::format("{} '{}' must be a number when present, got {}.", subject, key, TypeName(*value)));
  return number;
}

bool RequireBool(const json& object, const char* key, std::string_view subject) {
  const json* value = Find(object, key);
  if (!value || !value->is_boolean()) Fail(fmt::format("{} needs a boolean '{}'.", subject, key));
  return value->get<bool>();
}

// Without "arg" the message keeps its default argument. Booleans, arrays and null are refused.
InboundMessage ParseMessage(const json& object) {
  InboundMessage message;
  message.object = RequireText(object, "object", "Message");
  message.method = RequireText(object, "method", "Message");
  if (const json* arg = Find(object, "arg")) {
    if (arg->is_number()) {
      auto number = NumberArg(*arg);
      if (!number) Fail("Message 'arg' is a number beyond single precision; send at most 3.4e38 in size.");
      message.arg = *number;
    } else if (arg->is_string()) {
      message.arg = arg->get<std::string>();
    } else if (arg->is_object()) {
      // What a string handler would get had the host encoded the object itself.
      message.arg = platform::json::Dump(*arg);
    } else {
      Fail(fmt::format("Message 'arg' must be a string, a number or an object when present, got {}.", TypeName(*arg)));
    }
  }
  return message;
}

// One bad touch rejects the whole line, since Fail leaves the loop. An empty array is accepted and
// gives an event without touches; repeated ids are not checked here.
TouchEvent ParseTouch(const json& object) {
  const json* touches = Find(object, "touches");
  if (!touches || !touches->is_array()) Fail("Touch event needs an array 'touches'.");
  TouchEvent event;
  for (size_t i = 0; i < touches->size(); ++i) {
    const json& item = (*touches)[i];
    // The number in messages is the place in the array, from 0, not the touch's "id", which may
    // itself be what is missing.
    std::string subject = fmt::format("Touch {}", i);
    if (!item.is_object()) Fail(fmt::format("{} must be an object, got {}.", subject, TypeName(item)));
    TouchPoint point{};
    auto id = AsInt(Find(item, "id"));
    if (!id) Fail(fmt::format("{} needs an integer 'id'.", subject));
    point.id = *id;
    const json* phase = Find(item, "phase");
    if (!phase || !phase->is_string()) Fail(fmt::format("{} needs a string 'phase'.", subject));
    const auto& word = phase->get_ref<const std::string&>();
    const PhaseWord* known = nullptr;
    for (const PhaseWord& candidate : kPhases)
      if (candidate.word == word) known = &candidate;
    if (!known) Fail(fmt::format("Touch phase '{}' is not one of began, moved, stationary, ended, canceled.", word));
    point.phase = known->phase;
    point.x = RequireFloat(item, "x", subject);
    point.y = RequireFloat(item, "y", subject);
    point.dx = OptionalFloat(item, "dx", subject);
    point.dy = OptionalFloat(item, "dy", subject);
    // Half a movement is refused: with "dx" alone, a reader of the event could neither use it nor
    // fall back cleanly.
    if (point.dx.has_value() != point.dy.has_value())
      Fail(fmt::format("{} needs both 'dx' and 'dy' or neither.", subject));
    event.touches.push_back(std::move(point));
  }
  return event;
}

// Every field may be absent, so a bare {"input":"mouse"} parses to an event with no button, no
// position and wheel 0.
MouseEvent ParseMouse(const json& object) {
  MouseEvent event;
  const json* button = Find(object, "button");
  const json* down = Find(object, "down");
  if (button) {
    auto index = AsInt(button);
    if (!index || *index < 0 || *index > kMaxMouseButton) {
      Fail(fmt::format("Mouse 'button' must be 0, 1 or 2, got {}.",
                       button->dump(-1, ' ', false, json::error_handler_t::replace)));
    }
    event.button = *index;
    // Reached only with a valid button, so `button` and `down` are either both set or both empty
    // in the result.
    event.down = RequireBool(object, "down", "Mouse event with 'button'");
  } else if (down) {
    Fail("Mouse event with 'down' needs a 'button' of 0, 1 or 2.");
  }
  event.x = OptionalFloat(object, "x", "Mouse");
  event.y = OptionalFloat(object, "y", "Mouse");
  if (event.x.has_value() != event.y.has_value()) Fail("Mouse event needs both 'x' and 'y' or neither.");
  event.wheel = OptionalFloat(object, "wheel", "Mouse").value_or(0.0f);
  return event;
}

KeyEvent ParseKey(const json& object) {
  KeyEvent event;
  event.key = RequireText(object, "key", "Key event");
  event.down = RequireBool(object, "down", "Key event");
  return event;
}

// The value is not clamped: any number that fits a float passes.
AxisEvent ParseAxis(const json& object) {
  AxisEvent event;
  event.name = RequireText(object, "name", "Axis event");
  event.value = RequireFloat(object, "value", "Axis event");
  return event;
}

TextEvent ParseText(const json& object) {
  TextEvent event;
  // Does not use RequireText because empty text is valid here: "text": "" with "submit": true ends
  // an edit without typing anything.
  const json* text = Find(object, "text");
  if (!text || !text->is_string()) Fail("Text event needs a string 'text'.");
  event.text = text->get<std::string>();
  if (const json* submit = Find(object, "submit")) {
    if (!submit->is_boolean())
      Fail(fmt::format("Text event 'submit' must be a boolean when present, got {}.", TypeName(*submit)));
    event.submit = submit->get<bool>();
  }
  return event;
}

SceneQuery ParseQuery(const json& kind, const json& object) {
  if (!kind.is_string() || kind.get_ref<const std::string&>() != "scene") {
    Fail(fmt::format("Unknown query {}; expected \"scene\".",
                     kind.dump(-1, ' ', false, json::error_handler_t::replace)));
  }
  SceneQuery query;
  const json* id = Find(object, "id");
  if (!id || !(id->is_number() || id->is_string())) Fail("Scene query needs an 'id', a number or a string.");
  // Kept as JSON text, so the string id "a" keeps its quotes and the number 7 stays bare;
  // FormatSceneReply can then insert either as it is.
  query.id = id->dump(-1, ' ', false, json::error_handler_t::replace);
  if (const json* name = Find(object, "object")) {
    if (!name->is_string() || name->get_ref<const std::string&>().empty()) {
      Fail("Scene query 'object' must be a non-empty string when present.");
    }
    query.object = name->get<std::string>();
  }
  return query;
}

InboundLine ParseInput(const json& kind, const json& object) {
  if (!kind.is_string()) Fail("Input kind must be a string; expected touch, mouse, key, axis or text.");
  const auto& name = kind.get_ref<const std::string&>();
  if (name == "touch") return ParseTouch(object);
  if (name == "mouse") return ParseMouse(object);
  if (name == "key") return ParseKey(object);
  if (name == "axis") return ParseAxis(object);
  if (name == "text") return ParseText(object);
  Fail(fmt::format("Unknown input kind '{}'; expected touch, mouse, key, axis or text.", name));
}

// The order of the tests decides when several keys are present. A scene query may also carry
// "object", so "query" must be tested before the message case, or
// {"query":"scene","id":1,"object":"Hud"} would fail for want of a "method".
InboundLine ParseObject(const json& object) {
  if (!object.is_object()) Fail(fmt::format("Line must be a JSON object, got {}.", TypeName(object)));
  if (const json* kind = Find(object, "input")) return ParseInput(*kind, object);
  if (const json* kind = Find(object, "query")) return ParseQuery(*kind, object);
  if (const json* quit = Find(object, "quit")) {
    // "quit": false is an error, not a line to skip.
    if (!quit->is_boolean() || !quit->get<bool>()) Fail("Quit command needs \"quit\": true.");
    return QuitCommand{};
  }
  // One of the two keys is enough to choose this case, so a message lacking the other is told
  // which field it needs.
  if (Find(object, "object") || Find(object, "method")) return ParseMessage(object);
  Fail(
      "Line is neither a message ('object', 'method'), an input event ('input'), a query ('query') nor a quit command "
      "('quit').");
}

// An empty line counts as blank too.
bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

}  // namespace

// Tries int first: 7 becomes an int, while 7.0 and 3000000000, which is beyond int, become floats.
// 1e39 fits neither and gives nullopt.
std::optional<engine::Arg> NumberArg(const nlohmann::json& number) {
  if (auto whole = AsInt(&number)) return engine::Arg(*whole);
  if (auto x = AsFloat(&number)) return engine::Arg(*x);
  return std::nullopt;
}

// No argument and an empty string both come out as "", so the text alone cannot tell them apart.
std::string ArgText(const engine::Arg& arg) {
  if (const auto* s = std::get_if<std::string>(&arg)) return *s;
  if (const auto* i = std::get_if<int>(&arg)) return fmt::format("{}", *i);
  if (const auto* x = std::get_if<float>(&arg)) return fmt::format("{}", *x);
  return "";
}

ParseOutcome ParseInboundLine(std::string_view line) {
  ParseOutcome outcome;
  if (IsBlank(line)) return outcome;
  // Runs on the raw text, so a line nested too deeply is turned away before the parser builds
  // anything from it.
  if (const size_t limit = platform::json::MaxDepth(); platform::json::NestsDeeperThan(line, limit)) {
    outcome.error = fmt::format("Line nests arrays and objects deeper than {} levels.", limit);
    return outcome;
  }
  json object;
  try {
    object = json::parse(line);
  } catch (const json::exception& e) {
    // A view into the exception's own text, valid only inside this handler; the error is formatted
    // into a string before leaving it.
    std::string_view what = e.what();
    // Drops the library's "[json.exception.parse_error.101] " tag.
    if (size_t close = what.find("] "); !what.empty() && what.front() == '[' && close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
    // The library quotes the text it read last, which may hold a launch
    // token: say where, never what.
    if (size_t quoted = what.find("; last read: "); quoted != std::string_view::npos) {
      size_t rest = what.find("; ", quoted + 2);
      std::string kept =
          std::string(what.substr(0, quoted)) + (rest == std::string_view::npos ? "" : std::string(what.substr(rest)));
      outcome.error = fmt::format("Line is not valid JSON: {}", kept);
    } else {
      outcome.error = fmt::format("Line is not valid JSON: {}", what);
    }
    if (outcome.error.back() != '.') outcome.error += '.';
    return outcome;
  } catch (const std::exception&) {
    outcome.error = "Line could not be read.";
    return outcome;
  }
  // The id is read before the shape, so an answer can still reach a line of the wrong shape.
  const json* id = object.is_object() ? Find(object, "id") : nullptr;
  if (id && (id->is_number() || id->is_string())) outcome.id = id->dump(-1, ' ', false, json::error_handler_t::replace);
  try {
    outcome.line = ParseObject(object);
    // Tested after ParseObject, so a fault in the line's shape is reported ahead of a badly typed
    // id.
    if (id && !outcome.id)
      Fail(fmt::format("Line 'id' must be a number or a string when present, got {}.", TypeName(*id)));
  } catch (const LineError& e) {
    // The id test throws after the line was stored. Without the reset, {"quit":true,"id":false}
    // would return both an error and a quit command.
    outcome.line.reset();
    outcome.error = e.text;
  } catch (const std::exception&) {
    outcome.error = "Line could not be read.";
  }
  return outcome;
}

// With no argument the "arg" key is left out, as ParseMessage expects. A float is written with a
// double's digits, 0.1f as 0.10000000149011612, and reads back as the same float.
std::string FormatInboundMessage(const std::string& object, const std::string& method, const engine::Arg& arg) {
  nlohmann::ordered_json line{{"object", object}, {"method", method}};
  if (const auto* text = std::get_if<std::string>(&arg)) line["arg"] = *text;
  if (const auto* whole = std::get_if<int>(&arg)) line["arg"] = *whole;
  if (const auto* number = std::get_if<float>(&arg)) line["arg"] = *number;
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Line breaks inside arguments are escaped by the dump, so the call stays on one line. No
// arguments give "args":[].
std::string FormatHostCall(const std::string& method, const std::vector<std::string>& args) {
  // Ordered so "call" leads, which keeps lines easy to scan in a host's log.
  nlohmann::ordered_json call;
  call["call"] = method;
  call["args"] = args;
  return call.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Nothing is checked or escaped: `snapshotJson` must be valid JSON without line breaks, or the
// reply breaks the one-object-per-line rule.
std::string FormatSceneReply(const SceneQuery& query, const std::string& snapshotJson) {
  // The snapshot is JSON already; only the frame around it is made here.
  return "{\"reply\":" + query.id + ",\"scene\":" + snapshotJson + "}";
}

std::string FormatQueryError(const SceneQuery& query, const std::string& error) {
  return FormatErrorReply(query.id, error);
}

// Only `error` is quoted and escaped here. `id` must already be JSON text, as in ParseOutcome::id:
// 7 gives {"reply":7,"error":"..."}, but a bare word would make the line invalid.
std::string FormatErrorReply(const std::string& id, const std::string& error) {
  return "{\"reply\":" + id + ",\"error\":" + json(error).dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

}  // namespace app
