#pragma once
// Whether a barrage line may enter a lane behind the line ahead of it: both
// move left at constant speeds, so the two stay apart for the whole of the
// ahead line's run exactly when they are apart at its start and at its end.

#include <string>
#include <string_view>

namespace runtime {

struct LaneLine {
  float left = 0;  // left edge now
  float width = 0;
  float speed = 0;  // leftward, units per second
  float end = 0;    // the run ends when `left` has moved this far left of where its pivot ends
};

// `ahead.end` is the left edge at which the ahead line leaves the lane.
bool FitsBehind(const LaneLine& ahead, float entryLeft, float speed);

// The text that makes two comments equal: without the white space around it.
std::string TrimmedComment(std::string_view text);
// "666" shown once, "666 ×5" for five equal comments.
std::string CountedComment(const std::string& text, int count);

}  // namespace runtime
