#pragma once
// Long work (package downloads and unpacking, rendering to a file) shown on
// one line of a terminal, rewritten in place:
//
//   downloading studio.zip  1.2 MiB / 3.4 MiB  35%
//   unpacking studio.zip  12/40 files  30%
//   rendering demo.mp4  frame 240 (8.0 s)
//
// Updates come at most every kMinInterval seconds; the last one of a piece of
// work ends its line, so what follows starts on a line of its own. Log lines
// go through Around: the progress line is cleared before and drawn again
// after, so neither mangles the other.

#include <app/common/FrameOutput.h>
#include <app/settings/Settings.h>
#include <runtime/common/PackageProgress.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {
class LogSink;
}

namespace app {

std::string ProgressBytes(std::uint64_t bytes);  // "512 B", "3.4 KiB", "1.2 MiB", "2.0 GiB"
// The texts of the line; names come from outside and are written with their
// control characters escaped, so none can drive the terminal.
// `total` 0: not known, and no percent is shown.
std::string DownloadProgressText(std::string_view name, std::uint64_t received, std::uint64_t total);
std::string UnpackProgressText(std::string_view name, std::size_t files, std::size_t total);
std::string RenderProgressText(std::string_view name, std::int64_t frame, double seconds);

class ProgressLine {
 public:
  static constexpr double kMinInterval = 0.1;

  explicit ProgressLine(std::FILE* out) : out_(out) {}
  // A line on `out` when it is a terminal and the settings log text and not
  // only errors; else nullptr: pipes and logs read by programs get none.
  static std::shared_ptr<ProgressLine> ForTerminal(std::FILE* out, const Settings& settings);

  // `now` in seconds of any steady clock. An update within kMinInterval of the
  // last one drawn is kept for a redraw but not drawn.
  void Show(const std::string& text, double now);
  // Draws `text` whatever the time and ends the line.
  void Finish(const std::string& text);
  // Ends the line with what it last showed, if it shows anything.
  void Finish();
  // Runs `write` (which writes whole lines to the same terminal) with the
  // progress line out of its way.
  void Around(const std::function<void()>& write);

  // The seconds of the steady clock, for Show.
  static double Now();

 private:
  void Draw();  // under mutex_

  std::mutex mutex_;
  std::FILE* out_;
  std::string text_;  // what the line shows, or would after a held back update
  bool shown_ = false;
  bool drawnOnce_ = false;
  double drawnAt_ = 0;
};

// Sends lines to `inner` around the progress line.
std::shared_ptr<platform::LogSink> AroundProgress(std::shared_ptr<platform::LogSink> inner,
                                                  std::shared_ptr<ProgressLine> line);

// Rendering into the output the options name on a progress line, for
// FrameOutput::onFrameTaken.
std::function<void(std::int64_t frame, double seconds)> RenderProgress(std::shared_ptr<ProgressLine> line,
                                                                       const FrameOutputOptions& options);

// Package downloads and unpacking on a progress line.
class PackageProgressLine final : public runtime::PackageProgress {
 public:
  explicit PackageProgressLine(std::shared_ptr<ProgressLine> line) : line_(std::move(line)) {}
  void Downloading(const std::string& package, std::uint64_t received, std::uint64_t total) override;
  void Unpacking(const std::string& package, std::size_t files, std::size_t total) override;
  void Ended(const std::string& package) override;

 private:
  std::shared_ptr<ProgressLine> line_;
  std::mutex mutex_;
  std::map<std::string, std::string> last_;  // each package's latest text, until it ends
};

}  // namespace app
