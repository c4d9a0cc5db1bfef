/*
 * Converts a video completion to one line of text and back, so an event noted in a recording can
 * be rebuilt in a replay. Both directions use the same prefix constants, so a changed prefix
 * changes for writer and reader together.
 */
#include <engine/media/VideoCompletion.h>

#include <sstream>

#include <fmt/format.h>

namespace engine {

namespace {

constexpr std::string_view kOpen = "open ";
constexpr std::string_view kFinish = "finish";
constexpr std::string_view kError = "error ";

struct ToText {
  std::string operator()(const VideoOpened& o) const {
    return fmt::format("{}{} {} {} {}", kOpen, o.duration, o.frameSeconds, o.width, o.height);
  }
  std::string operator()(const VideoFinished&) const { return std::string(kFinish); }
  std::string operator()(const VideoFailed& f) const { return std::string(kError) + f.reason; }
};

}  // namespace

std::string CompletionText(const VideoCompletion& completion) { return std::visit(ToText{}, completion); }

std::optional<VideoCompletion> ParseVideoCompletion(std::string_view text) {
  if (text.starts_with(kError)) return VideoFailed{std::string(text.substr(kError.size()))};
  if (text.starts_with(kOpen)) {
    // A number that does not read stays 0, as the player's fields are before an open.
    VideoOpened opened;
    // The first number that fails to read also stops the ones after it: "open 12.5 x 640 360"
    // gives a duration of 12.5 and leaves the rest 0.
    std::istringstream in{std::string(text.substr(kOpen.size()))};
    in >> opened.duration >> opened.frameSeconds >> opened.width >> opened.height;
    return opened;
  }
  if (text == kFinish) return VideoFinished{};
  return std::nullopt;
}

}  // namespace engine
