#pragma once
// Where rendered frames go: an MP4 file (Mp4FrameSink.h), numbered PNG files
// (PngFrameSink.h). A sink does its work, encoding and writing, on the
// thread that calls it: FramePipeline calls it from a worker of its own.
//
// Each call returns false with a sentence in *error once the sink cannot go
// on; it then takes nothing more, and Close keeps what it wrote.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct VideoFrame {
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // RGBA, rows top to bottom; shared, never copied
  int width = 0;
  int height = 0;
  int stride = 0;           // bytes from one row to the next, at least width * 4
  std::int64_t number = 0;  // the runtime frame that drew it
  std::int64_t slot = 0;    // its place in the output (FrameSchedule::Take)
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  [[nodiscard]] virtual bool Frame(const VideoFrame& frame, std::string* error) = 0;
  // Sound that follows the sound before, interleaved as the sink was opened for.
  [[nodiscard]] virtual bool Audio(std::span<const float> samples, std::string* error) = 0;
  [[nodiscard]] virtual bool Close(std::string* error) = 0;  // once; the output is complete
};

}  // namespace platform
