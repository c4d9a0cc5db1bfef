#pragma once
// Engine log: info and error lines, fanned out to pluggable sinks.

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

// Plain text lines on stderr: "[info] text" / "[error] text".
class StderrSink : public LogSink {
 public:
  void Write(const LogLine& line) override;
};

// One JSON object a line on stderr: {"level":"info","text":"..."}.
class JsonStderrSink : public LogSink {
 public:
  void Write(const LogLine& line) override;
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
  void Write(LogLevel level, std::string_view text);

  void AddSink(std::shared_ptr<LogSink> sink);
  void RemoveSink(const std::shared_ptr<LogSink>& sink);
  void ClearSinks();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<LogSink>> sinks_;
};

}  // namespace platform
