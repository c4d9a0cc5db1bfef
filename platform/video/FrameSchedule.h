#pragma once
// Which runtime frames go out, and where each lands. The runtime ticks at its
// own rate (60 a second); a video takes pictures at its rate, whether or not
// that divides the tick rate; numbered pictures take every Nth frame.
//
// A video's picture k shows the clock from k / fps on. A frame fills the slot
// its clock time falls in, if no earlier frame filled it: at 30 on a 60 tick,
// every other frame. When frames come further apart than slots (a slow
// runtime, a rate above the tick rate), the slots between are skipped and the
// picture before them stays on screen, so the file keeps to the clock.

#include <cstdint>
#include <optional>

namespace platform {

class FrameSchedule {
 public:
  static FrameSchedule AtRate(int fps);    // fps below 1 is taken as 1
  static FrameSchedule Every(int frames);  // slot: the frame number; below 1 is taken as 1

  // Frame `number`, drawn at `seconds` on the clock of the recording (0 for
  // its first frame); its slot if it goes out, nullopt if not. Calls come in
  // frame order.
  std::optional<std::int64_t> Take(std::int64_t number, double seconds);

 private:
  FrameSchedule(int fps, int every) : fps_(fps), every_(every) {}
  int fps_;  // 0: by frame number
  int every_;
  std::int64_t next_ = 0;  // the first slot not yet filled
};

}  // namespace platform
