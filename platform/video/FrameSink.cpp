/*
 * Works out how many bytes a picture takes and checks that a frame's buffer holds at least that
 * many.
 */
#include <platform/video/FrameSink.h>

#include <algorithm>

namespace platform {

std::size_t PictureBytes(PixelFormat format, int width, int height, int stride) {
  const auto w = static_cast<std::size_t>(std::max(width, 0)), h = static_cast<std::size_t>(std::max(height, 0));
  if (format == PixelFormat::Rgba) return static_cast<std::size_t>(std::max(stride, 0)) * h;
  // Chroma sides round up: a 5 x 3 picture takes 15 + 2 * 3 * 2 = 27 bytes.
  return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

bool VideoFrame::Whole() const {
  if (!pixels || width <= 0 || height <= 0) return false;
  if (format == PixelFormat::Rgba ? stride < width * 4 : stride != width) return false;
  return pixels->size() >= PictureBytes(format, width, height, stride);
}

}  // namespace platform
