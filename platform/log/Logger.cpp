#include <platform/log/Logger.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace platform {

void StderrSink::Write(const LogLine& line) {
  std::fprintf(stderr, "[%s] %s\n", line.level == LogLevel::Info ? "info" : "error",
               line.text.c_str());
}

void JsonStderrSink::Write(const LogLine& line) {
  nlohmann::json j{{"level", line.level == LogLevel::Info ? "info" : "error"},
                   {"text", line.text}};
  // Replace invalid UTF-8 rather than throwing: a log line must never crash.
  std::string out = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fprintf(stderr, "%s\n", out.c_str());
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

void Logger::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Logger::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Logger::Write(LogLevel level, std::string_view text) {
  std::vector<std::shared_ptr<LogSink>> sinks;
  {
    std::lock_guard lock(mutex_);
    sinks = sinks_;
  }
  LogLine line{level, std::string(text)};
  for (auto& s : sinks) s->Write(line);
}

void Logger::AddSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(std::move(sink));
}

void Logger::RemoveSink(const std::shared_ptr<LogSink>& sink) {
  std::lock_guard lock(mutex_);
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void Logger::ClearSinks() {
  std::lock_guard lock(mutex_);
  sinks_.clear();
}

}  // namespace platform
