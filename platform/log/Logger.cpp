/*
 * Turns each logged text into a stamped line and hands it to the sinks registered at that moment.
 * Logger::Write drops levels below the threshold, copies the sink list and the size limit under
 * the mutex, cuts the text, then calls the sinks with that mutex released. The plain sink escapes
 * control characters itself, the JSON sink relies on JSON's own string escapes to keep a record on
 * one line, and the capture sink stores lines behind a mutex of its own. Level, clock and frame
 * are atomics, read without the logger's mutex.
 */
#include <platform/log/Logger.h>

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace platform {

namespace {

// U+2028 and U+2029 (E2 80 A8, E2 80 A9), U+202A to U+202E (E2 80 AA to
// AE) and U+2066 to U+2069 (E2 81 A6 to A9) starting at `i`, else 0.
char32_t LineOrBidiControl(std::string_view text, std::size_t i) {
  // All three bytes must be there, so a sequence broken off at the end of the text gives 0 and is
  // copied as it stands.
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xe2) return 0;
  const auto b1 = static_cast<unsigned char>(text[i + 1]), b2 = static_cast<unsigned char>(text[i + 2]);
  // The low six bits of the last two bytes are joined onto 0x2000: E2 80 AE gives 0x00 and 0x2E,
  // so U+202E; E2 81 A6 gives 0x40 and 0x26, so U+2066.
  if ((b1 == 0x80 && b2 >= 0xa8 && b2 <= 0xae) || (b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9))
    return 0x2000 + static_cast<char32_t>((b1 & 0x3f) << 6 | (b2 & 0x3f));
  return 0;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes of UTF-8 text are negative and would pass
    // the test for c < 0x20.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080 to U+009F: the C1 controls, CSI (U+009B) among them.
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
    } else if (const char32_t separator = LineOrBidiControl(text, i)) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(separator));
      // Skips the two continuation bytes; the loop's own step accounts for the lead byte.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Error: return "error";
  }
  // Reached only by a value outside the enum, which is reported as info.
  return "info";
}

void StderrSink::Write(const LogLine& line) {
  // One write call per line, so lines from several threads do not interleave.
  std::string out = withTime_ ? fmt::format("[{}] [t={:.3f} f={}] {}\n", LogLevelName(line.level), line.clock,
                                            line.frame, EscapeControls(line.text))
                              : fmt::format("[{}] {}\n", LogLevelName(line.level), EscapeControls(line.text));
  std::fwrite(out.data(), 1, out.size(), out_);
  std::fflush(out_);
}

void JsonStderrSink::Write(const LogLine& line) {
  nlohmann::json j = nlohmann::json::object();
  j["level"] = LogLevelName(line.level);
  if (withTime_) {
    // Milliseconds are all a reader needs, and keep the numbers short.
    j["t"] = std::round(line.clock * 1000) / 1000;
    j["frame"] = line.frame;
  }
  // Goes in unescaped: dump writes a line break as \n itself, and escaping here as well would
  // double the backslashes.
  j["text"] = line.text;
  // Replace invalid UTF-8 rather than throwing: a log line must never crash.
  std::string out = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), out_);
  std::fflush(out_);
}

void CaptureSink::Write(const LogLine& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

std::vector<LogLine> CaptureSink::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> CaptureSink::Texts(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.level == level) out.push_back(l.text);
  return out;
}

bool CaptureSink::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; });
}

bool CaptureSink::ContainsSubstring(std::string_view part) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.text.find(part) != std::string::npos; });
}

// Each line ends in a newline, the last one included; with nothing captured the result is empty.
std::string CaptureSink::Joined() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& l : lines_) {
    out += l.text;
    out += '\n';
  }
  return out;
}

void CaptureSink::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::string CutText(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[maxBytes] exists because the text is longer than that. Stepping back over continuation
  // bytes finds a character's start: "abcé" is 5 bytes, so with a limit of 4 the cut moves from 4
  // to 3 and the result is "abc... (3 of 5 bytes logged)". The marker comes on top of the limit.
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("{}... ({} of {} bytes logged)", text.substr(0, cut), cut, text.size());
}

void Logger::Debug(std::string_view text) { Write(LogLevel::Debug, text); }
void Logger::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Logger::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Logger::SetMaxTextBytes(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  maxTextBytes_ = std::max<std::size_t>(bytes, 1);
}

std::size_t Logger::MaxTextBytes() const {
  std::lock_guard lock(mutex_);
  return maxTextBytes_;
}

void Logger::SetLevel(LogLevel lowest) { level_.store(lowest, std::memory_order_relaxed); }

// The two values are stored separately, so a line written on another thread between the stores
// carries the new seconds with the old frame.
void Logger::SetClock(double seconds, long frame) {
  clock_.store(seconds, std::memory_order_relaxed);
  frame_.store(frame, std::memory_order_relaxed);
}

void Logger::Write(LogLevel level, std::string_view text) {
  if (!Wants(level)) return;
  std::vector<std::shared_ptr<LogSink>> sinks;
  std::size_t limit = 0;
  {
    std::lock_guard lock(mutex_);
    // The copied pointers keep the sinks alive for this line, so one removed meanwhile on another
    // thread can still receive it.
    sinks = sinks_;
    limit = maxTextBytes_;
  }
  const LogLine line{level, CutText(text, limit), clock_.load(std::memory_order_relaxed),
                     frame_.load(std::memory_order_relaxed)};
  // Outside the lock, so a slow sink does not hold up other threads' calls, and a sink that itself
  // calls the logger does not deadlock on the mutex.
  for (auto& s : sinks) s->Write(line);
}

void Logger::AddSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(std::move(sink));
}

void Logger::RemoveSink(const std::shared_ptr<LogSink>& sink) {
  std::lock_guard lock(mutex_);
  // Compares pointers and removes every entry for the sink, even if it was added twice; an unknown
  // sink changes nothing.
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void Logger::ClearSinks() {
  std::lock_guard lock(mutex_);
  sinks_.clear();
}

}  // namespace platform
