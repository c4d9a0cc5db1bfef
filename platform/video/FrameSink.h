#pragma once
// Where rendered frames go: an MP4 file (Mp4FrameSink.h), numbered PNG files
// (PngFrameSink.h). A sink does its work, encoding and writing, on the
// thread that calls it: FramePipeline calls it from a worker of its own.
//
// Each call returns false with a sentence in *error once the sink cannot go
// on; it then takes nothing more, and Close keeps what it wrote.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Rgba: rows top to bottom, `stride` bytes apart (at least width * 4).
// Yuv420: planar 4:2:0, BT.709 limited range, as an MP4 takes it: the Y
// plane (width x height) then U and V (ceil(width / 2) x ceil(height / 2)
// each), tightly packed, rows top to bottom; `stride` is width. Only the MP4
// sink takes it.
enum class PixelFormat { Rgba, Yuv420 };

// The bytes a picture of that size and format takes (with `stride` for RGBA).
std::size_t PictureBytes(PixelFormat format, int width, int height, int stride);

struct VideoFrame {
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // shared, never copied
  int width = 0;
  int height = 0;
  int stride = 0;           // bytes from one row to the next
  std::int64_t number = 0;  // the runtime frame that drew it
  std::int64_t slot = 0;    // its place in the output (FrameSchedule::Take)
  PixelFormat format = PixelFormat::Rgba;

  // Pixels of the size and layout the fields above tell.
  bool Whole() const;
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
