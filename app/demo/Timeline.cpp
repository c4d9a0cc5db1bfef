/*
 * Turns each event of a run into one text line, stamped with the time last given to SetTime, and
 * writes it to the caller's stream. The public methods choose only the direction, title and
 * detail, then end in Line. Line holds the mutex while it formats, writes and tells the listener,
 * so lines from several threads come out whole and in the same order for both.
 */
#include <app/demo/Timeline.h>

#include <app/protocol/HostProtocol.h>
#include <platform/json/Json.h>

#include <fmt/format.h>

namespace app {

void Timeline::SetTime(double seconds) {
  std::lock_guard lock(mutex_);
  time_ = seconds;
}

void Timeline::HostToRuntime(const std::string& object, const std::string& method, const engine::Arg& arg) {
  const auto* text = std::get_if<std::string>(&arg);
  Line("host->runtime", object + "." + method,
       text ? platform::json::MaskSecrets(*text, {"token", "tokenKey"}) : ArgText(arg));
}

void Timeline::RuntimeToHost(const std::string& method, const std::vector<std::string>& args) {
  std::string detail;
  for (size_t i = 0; i < args.size(); ++i) detail += (i > 0 ? " | " : "") + args[i];
  Line("runtime->host", method, detail);
}

void Timeline::Note(const std::string& text) { Line("--", text, ""); }

void Timeline::HostInput(const std::string& line) { Line("host->runtime", "input", line); }

void Timeline::HostQuery(const std::string& line) { Line("host->runtime", "query", line); }

void Timeline::RuntimeReply(const std::string& line) {
  // A snapshot is far too long for a timeline line; errors are short.
  auto reply = platform::json::Parse(line);
  // An answer is shortened only when it has both keys; an error, or text that does not parse, is
  // shown whole.
  if (reply && reply->is_object() && reply->contains("scene") && reply->contains("reply")) {
    Line("runtime->host", "reply",
         fmt::format("{} scene snapshot, {} bytes", platform::json::Dump((*reply)["reply"]), line.size()));
  } else {
    Line("runtime->host", "reply", line);
  }
}

void Timeline::State(const std::string& object, const std::string& detail) { Line("state", object, detail); }

void Timeline::Line(const char* direction, const std::string& what, const std::string& detail) {
  std::lock_guard lock(mutex_);
  // Fixed widths keep the columns aligned: 12.35 becomes "  12.350". An empty detail leaves
  // padding at the end, which the loop below strips.
  std::string line = fmt::format("{:8.3f}  {:<13}  {:<28}  {}", time_, direction, what, detail);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  auto write = [&] {
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
  };
  if (progress_)
    progress_->Around(write);
  else
    write();
  // The listener runs with the mutex held, so it must not call back into this timeline.
  if (listener_) listener_(direction, what, detail);
}

}  // namespace app
