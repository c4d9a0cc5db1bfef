#pragma once
// Small MP4 or MPEG-TS videos made on the spot with FFmpeg's own MPEG-4 encoder, for the
// backend simulator, the demo and tests: every picture is one flat grey, so
// whoever decodes it can tell which picture it sees.

#include <optional>
#include <string>

namespace platform {

struct PatternVideoShape {
  int width = 64;   // even
  int height = 36;  // even
  int fps = 10;
  int pictures = 10;
  int toneHz = 0;                 // above 0: a sound track of a sine tone at this pitch (AAC, mono, 22050 Hz)
  std::string container = "mp4";  // or "mpegts": no index, so it can be cut into segments
};

inline constexpr int kPatternGreys = 23;

// Grey level (0-255) of picture `index`: 20, 30, ... 240, then again.
constexpr int PatternGrey(int index) { return 20 + 10 * (((index % kPatternGreys) + kPatternGreys) % kPatternGreys); }
// The picture whose grey level is nearest to `grey`, among the first 23.
int PatternIndexOfGrey(int grey);

// The file's bytes; nullopt with a reason in *error when FFmpeg cannot
// make it, or when the video plugin cannot be loaded.
std::optional<std::string> EncodePatternVideo(const PatternVideoShape& shape, std::string* error);

}  // namespace platform
