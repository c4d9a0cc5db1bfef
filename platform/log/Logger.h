#pragma once
// Engine log: debug, info and error lines, fanned out to pluggable sinks.
// Lines below the logger's level are dropped before any sink sees them; each
// line carries the clock and frame the logger was last told of.

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// In rising order of weight: a level keeps itself and the ones after it.
enum class LogLevel { Debug, Info, Error };

const char* LogLevelName(LogLevel level);  // "debug", "info", "error"

struct LogLine {
  LogLevel level;
  std::string text;
  double clock = 0;  // seconds of the runtime clock when it was written
  long frame = 0;    // the frame it was written in; 0 before the first
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(const LogLine& line) = 0;  // may be called from any thread
};

// How long a logged text may be, in bytes; longer ones are cut (a setting of
// the program). Texts often hold what a peer sent, and one answer must not
// flood the log.
inline constexpr std::size_t kDefaultMaxLogText = 64 * 1024;

// The text with control characters written as escapes ("\n", "\x1b",
// "\u009b"), so a value holding a line break or a terminal sequence cannot
// forge a log line or drive the terminal. The Unicode line and paragraph
// separators and the bidirectional embeddings, overrides and isolates
// (U+2028, U+2029, U+202A to U+202E, U+2066 to U+2069) are escaped too
// ("\u202e"): they break or reorder what a reader sees. Other text, UTF-8
// included, stays.
std::string EscapeControls(std::string_view text);

// The text whole when it has at most `maxBytes` bytes; else its start, cut
// where a character begins (never inside a UTF-8 sequence) and marked with
// how much of it that is: "abc... (3 of 5000 bytes logged)".
std::string CutText(std::string_view text, std::size_t maxBytes);

// Plain text lines on stderr (or `out`): "[info] text" / "[error] text", the
// text with its control characters escaped. With `withTime` the clock and
// frame follow the level: "[info] [t=1.250 f=76] text".
class StderrSink : public LogSink {
 public:
  explicit StderrSink(std::FILE* out = stderr, bool withTime = false) : out_(out), withTime_(withTime) {}
  void Write(const LogLine& line) override;

 private:
  std::FILE* out_;
  bool withTime_;
};

// One JSON object a line on stderr (or `out`): {"level":"info","text":"..."};
// with `withTime` also "t" (seconds) and "frame".
class JsonStderrSink : public LogSink {
 public:
  explicit JsonStderrSink(std::FILE* out = stderr, bool withTime = false) : out_(out), withTime_(withTime) {}
  void Write(const LogLine& line) override;

 private:
  std::FILE* out_;
  bool withTime_;
};

// Keeps every line for tests to inspect.
class CaptureSink : public LogSink {
 public:
  void Write(const LogLine& line) override;
  std::vector<LogLine> Lines() const;
  std::vector<std::string> Texts(LogLevel level) const;
  bool Contains(std::string_view text) const;  // exact line text, any level
  bool ContainsSubstring(std::string_view part) const;
  std::string Joined() const;  // every line, newline-separated
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

class Logger {
 public:
  void Debug(std::string_view text);
  void Info(std::string_view text);
  void Error(std::string_view text);
  void Write(LogLevel level, std::string_view text);  // cut to MaxTextBytes(), marked so

  void SetMaxTextBytes(std::size_t bytes);  // 0 is taken as 1
  std::size_t MaxTextBytes() const;

  void SetLevel(LogLevel lowest);  // default: Info
  bool Wants(LogLevel level) const { return level >= level_.load(std::memory_order_relaxed); }

  // The stamp of the lines written from now on, on any thread (the engine
  // sets it as each frame begins).
  void SetClock(double seconds, long frame);

  void AddSink(std::shared_ptr<LogSink> sink);
  void RemoveSink(const std::shared_ptr<LogSink>& sink);
  void ClearSinks();

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<LogSink>> sinks_;
  std::size_t maxTextBytes_ = kDefaultMaxLogText;
  std::atomic<LogLevel> level_{LogLevel::Info};
  std::atomic<double> clock_{0};
  std::atomic<long> frame_{0};
};

}  // namespace platform
