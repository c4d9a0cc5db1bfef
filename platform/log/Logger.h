#pragma once
// Engine log: info and error lines, fanned out to pluggable sinks.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Info, Error };

struct LogLine {
  LogLevel level;
  std::string text;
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
// text with its control characters escaped.
class StderrSink : public LogSink {
 public:
  explicit StderrSink(std::FILE* out = stderr) : out_(out) {}
  void Write(const LogLine& line) override;

 private:
  std::FILE* out_;
};

// One JSON object a line on stderr (or `out`): {"level":"info","text":"..."}.
class JsonStderrSink : public LogSink {
 public:
  explicit JsonStderrSink(std::FILE* out = stderr) : out_(out) {}
  void Write(const LogLine& line) override;

 private:
  std::FILE* out_;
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
  void Info(std::string_view text);
  void Error(std::string_view text);
  void Write(LogLevel level, std::string_view text);  // cut to MaxTextBytes(), marked so

  void SetMaxTextBytes(std::size_t bytes);  // 0 is taken as 1
  std::size_t MaxTextBytes() const;

  void AddSink(std::shared_ptr<LogSink> sink);
  void RemoveSink(const std::shared_ptr<LogSink>& sink);
  void ClearSinks();

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<LogSink>> sinks_;
  std::size_t maxTextBytes_ = kDefaultMaxLogText;
};

}  // namespace platform
