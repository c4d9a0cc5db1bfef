#pragma once
// What a video player's worker reports to the frame: the video opened (with
// what its container says), reached its end, or failed. These enter the
// frame through the engine's completions, which carry the text a session
// recording keeps; CompletionText and ParseVideoCompletion are the one place
// that text is written and read.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

struct VideoOpened {
  double duration = 0;      // seconds
  double frameSeconds = 0;  // one picture's time
  int width = 0, height = 0;
  bool operator==(const VideoOpened&) const = default;
};

struct VideoFinished {
  bool operator==(const VideoFinished&) const = default;
};

struct VideoFailed {
  std::string reason;  // completes "The video '...' " in the error line
  bool operator==(const VideoFailed&) const = default;
};

using VideoCompletion = std::variant<VideoOpened, VideoFinished, VideoFailed>;

// "open DURATION FRAME WIDTH HEIGHT" (numbers in their shortest exact form),
// "finish", or "error REASON".
[[nodiscard]] std::string CompletionText(const VideoCompletion& completion);
// nullopt for a text no video player writes.
[[nodiscard]] std::optional<VideoCompletion> ParseVideoCompletion(std::string_view text);

}  // namespace engine
