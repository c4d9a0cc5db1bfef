#include <platform/video/FrameSchedule.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// A clock summed from frame times lands a hair below a slot's start
// (2 / 60 * 30 = 0.99999...); that still counts as the slot.
constexpr double kSlotTolerance = 1e-4;
}  // namespace

FrameSchedule FrameSchedule::AtRate(int fps) { return FrameSchedule(std::max(1, fps), 0); }

FrameSchedule FrameSchedule::Every(int frames) { return FrameSchedule(0, std::max(1, frames)); }

std::optional<std::int64_t> FrameSchedule::Take(std::int64_t number, double seconds) {
  if (fps_ == 0) {
    if (number < next_ || number % every_ != 0) return std::nullopt;
    next_ = number + 1;
    return number;
  }
  const auto slot = static_cast<std::int64_t>(std::floor(std::max(0.0, seconds) * fps_ + kSlotTolerance));
  if (slot < next_) return std::nullopt;
  next_ = slot + 1;
  return slot;
}

}  // namespace platform
