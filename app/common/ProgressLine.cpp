/*
 * Builds progress texts and keeps one of them rewritten in place on a terminal, while log lines
 * sent through a wrapping sink step around it. Texts reach the line through Show, which draws or
 * holds them back, and Finish leaves the last one standing on a row of its own. One mutex in the
 * line covers its text, its drawing and the log writes made around it. The package tracker guards
 * its map with a second mutex, released before it calls the line, so the two are not held
 * together.
 */
#include <app/common/ProgressLine.h>

#include <platform/log/Logger.h>

#include <fmt/format.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>

namespace app {

std::string ProgressBytes(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  if (bytes < kKiB) return fmt::format("{} B", bytes);
  const char* units[] = {"KiB", "MiB", "GiB"};
  // 1536 bytes become 1.5 KiB. The loop stops at the last unit, so 2 TiB reads 2048.0 GiB.
  double value = static_cast<double>(bytes) / kKiB;
  std::size_t unit = 0;
  // 1023.96 KiB would print as "1024.0 KiB"; it is shown as the next unit.
  while (value >= 1023.95 && unit + 1 < std::size(units)) {
    value /= kKiB;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, units[unit]);
}

namespace {

// Whole percents, never 100 before the end.
std::string Percent(std::uint64_t part, std::uint64_t whole) {
  // The division rounds down, so 999 of 1000 gives 99. A whole of 0 takes the first branch and is
  // not divided by.
  const std::uint64_t percent = part >= whole ? 100 : part * 100 / whole;
  return fmt::format("{}%", percent);
}

}  // namespace

std::string DownloadProgressText(std::string_view name, std::uint64_t received, std::uint64_t total) {
  if (total == 0) return fmt::format("downloading {}  {}", platform::EscapeControls(name), ProgressBytes(received));
  return fmt::format("downloading {}  {} / {}  {}", platform::EscapeControls(name), ProgressBytes(received),
                     ProgressBytes(total), Percent(received, total));
}

std::string UnpackProgressText(std::string_view name, std::size_t files, std::size_t total) {
  if (total == 0) return fmt::format("unpacking {}  {} files", platform::EscapeControls(name), files);
  return fmt::format("unpacking {}  {}/{} files  {}", platform::EscapeControls(name), files, total,
                     Percent(files, total));
}

std::string RenderProgressText(std::string_view name, std::int64_t frame, double seconds) {
  return fmt::format("rendering {}  frame {} ({:.1f} s)", platform::EscapeControls(name), frame, seconds);
}

std::shared_ptr<ProgressLine> ProgressLine::ForTerminal(std::FILE* out, const Settings& settings) {
  if (out == nullptr || settings.logFormat == "json" || settings.logLevel == "error") return nullptr;
  if (isatty(fileno(out)) != 1) return nullptr;
  return std::make_shared<ProgressLine>(out);
}

double ProgressLine::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ProgressLine::Draw() {
  // Back to the line's start and clear it: a shorter text leaves nothing behind.
  std::fprintf(out_, "\r\x1b[K%s", text_.c_str());
  std::fflush(out_);
  shown_ = true;
}

void ProgressLine::Show(const std::string& text, double now) {
  std::lock_guard lock(mutex_);
  text_ = text;
  // Drawn at 5.00, an update at 5.04 is held back and one at 5.12 is drawn. A time before the last
  // drawing counts as due, so a clock that steps back cannot freeze the line.
  if (drawnOnce_ && now - drawnAt_ < kMinInterval && now >= drawnAt_) return;
  drawnOnce_ = true;
  drawnAt_ = now;
  Draw();
}

void ProgressLine::Finish(const std::string& text) {
  std::lock_guard lock(mutex_);
  text_ = text;
  Draw();
  std::fputc('\n', out_);
  std::fflush(out_);
  text_.clear();
  // The ended row now belongs to the terminal's history; with this unset, Around will not clear or
  // redraw it.
  shown_ = false;
}

void ProgressLine::Finish() {
  std::lock_guard lock(mutex_);
  if (!shown_) return;
  // Show may have stored a newer text than the one on screen, so it is drawn before the row ends.
  Draw();
  std::fputc('\n', out_);
  std::fflush(out_);
  text_.clear();
  shown_ = false;
}

void ProgressLine::Around(const std::function<void()>& write) {
  // Held while `write` runs, so `write` must not call this line again: the mutex is not recursive.
  std::lock_guard lock(mutex_);
  if (!shown_) {
    write();
    return;
  }
  std::fputs("\r\x1b[K", out_);
  // Flushed first, as `write` may reach the terminal by another stream, and the clearing has to
  // come before its text.
  std::fflush(out_);
  write();
  Draw();
}

namespace {

class AroundProgressSink final : public platform::LogSink {
 public:
  AroundProgressSink(std::shared_ptr<platform::LogSink> inner, std::shared_ptr<ProgressLine> line)
      : inner_(std::move(inner)), line_(std::move(line)) {}
  void Write(const platform::LogLine& line) override {
    line_->Around([&] { inner_->Write(line); });
  }

 private:
  std::shared_ptr<platform::LogSink> inner_;
  std::shared_ptr<ProgressLine> line_;
};

}  // namespace

std::shared_ptr<platform::LogSink> AroundProgress(std::shared_ptr<platform::LogSink> inner,
                                                  std::shared_ptr<ProgressLine> line) {
  if (!line) return inner;
  return std::make_shared<AroundProgressSink>(std::move(inner), std::move(line));
}

std::function<void(std::int64_t, double)> RenderProgress(std::shared_ptr<ProgressLine> line,
                                                         const FrameOutputOptions& options) {
  const std::filesystem::path output(options.video.empty() ? options.framesDir : options.video);
  // "frames/" goes by "frames".
  std::string name = (output.has_filename() ? output : output.parent_path()).filename().string();
  // The callback shares ownership of the line and uses it unchecked, so the line must not be null.
  return [line = std::move(line), name = std::move(name)](std::int64_t frame, double seconds) {
    line->Show(RenderProgressText(name, frame, seconds), ProgressLine::Now());
  };
}

void PackageProgressLine::Downloading(const std::string& package, std::uint64_t received, std::uint64_t total) {
  std::string text = DownloadProgressText(package, received, total);
  {
    std::lock_guard lock(mutex_);
    last_[package] = text;
  }
  line_->Show(text, ProgressLine::Now());
}

void PackageProgressLine::Unpacking(const std::string& package, std::size_t files, std::size_t total) {
  std::string text = UnpackProgressText(package, files, total);
  {
    std::lock_guard lock(mutex_);
    last_[package] = text;
  }
  line_->Show(text, ProgressLine::Now());
}

void PackageProgressLine::Ended(const std::string& package) {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    auto it = last_.find(package);
    if (it == last_.end()) return;
    // Packages share one line, which may show another's text by now; the stored one makes the
    // closing row name this package. One with no updates has no entry and ends nothing.
    text = std::move(it->second);
    last_.erase(it);
  }
  line_->Finish(text);
}

}  // namespace app
