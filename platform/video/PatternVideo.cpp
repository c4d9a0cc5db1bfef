/*
 * Maps a grey level back to its picture index and has the video plugin encode the pattern.
 */
#include <platform/video/PatternVideo.h>

#include <platform/video/VideoPlugin.h>

#include <algorithm>
#include <cmath>

namespace platform {

int PatternIndexOfGrey(int grey) {
  // Undoes 20 + 10 * index: 47 gives lround(2.7) = 3; greys beyond either end clamp to 0 or 22.
  return std::clamp(static_cast<int>(std::lround((grey - 20) / 10.0)), 0, kPatternGreys - 1);
}

std::optional<std::string> EncodePatternVideo(const PatternVideoShape& shape, std::string* error) {
  const VideoPlugin* plugin = LoadVideoPlugin(error);
  return plugin ? plugin->encodePattern(shape, error) : std::nullopt;
}

}  // namespace platform
