#pragma once
// Applies the host's inbound protocol lines to a runtime: a message goes to
// its object at once, an input event is queued for the next frame, a quit is
// handed back to the caller. Shared by `vstudio run` and the C API.

#include <app/protocol/HostProtocol.h>

#include <engine/core/Input.h>
#include <runtime/Runtime.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The engine event for an input line; nullopt for messages and quit.
[[nodiscard]] std::optional<engine::InputEvent> ToEngineInput(const InboundLine& line);

class InboundDispatcher {
 public:
  enum class Outcome {
    Blank,        // nothing on the line
    Delivered,    // a message reached its handler, or an input event was queued
    Undelivered,  // a well-formed message nobody took (logged)
    Quit,
    Rejected,  // not a line of the protocol (logged); the runtime goes on
  };

  explicit InboundDispatcher(runtime::Runtime& runtime) : runtime_(runtime) {}

  // Where the answers to queries go, one line each without the newline, and
  // the error answers {"reply": ID, "error": "..."} to lines that carried an
  // "id". A dispatcher without one rejects query lines.
  using ReplySink = std::function<void(const std::string& line)>;
  void SetReplySink(ReplySink sink) { reply_ = std::move(sink); }

  // Never throws. Problems are logged on the runtime's log with the line's
  // number, and kept for error(); a line with an id is answered too.
  Outcome Dispatch(std::string_view line);

  // Counts a line that the reader dropped for being longer than `limit` bytes,
  // and logs so; returns Rejected.
  Outcome RejectTooLong(size_t bytes, size_t limit);

  // Why the last line was rejected or not delivered; empty otherwise.
  [[nodiscard]] const std::string& error() const { return error_; }

  // Sees every line before it is handled (a session recording).
  std::function<void(std::string_view line)> onLine;

 private:
  Outcome Answer(const SceneQuery& query);
  // Logs `logged` and answers `reason` when the line has an id.
  Outcome Report(Outcome outcome, std::string logged, const std::string& reason);

  runtime::Runtime& runtime_;
  ReplySink reply_;
  long lineNumber_ = 0;
  std::string error_;
  std::optional<std::string> id_;  // of the line being handled
};

}  // namespace app
