/*
 * Decides whether a moving line may follow another in its lane, and prepares comment texts for
 * comparison and for display with a repeat count.
 */
#include <runtime/audience/LaneRoom.h>

namespace runtime {

bool FitsBehind(const LaneLine& ahead, float entryLeft, float speed) {
  const float right = ahead.left + ahead.width;
  if (entryLeft < right) return false;
  if (ahead.speed <= 0) return speed <= 0;  // the ahead line stays; only a line that stays too cannot reach it
  // Seconds until the ahead line reaches its end: left 300, end -100 and speed 100 give 4.
  const float remaining = (ahead.left - ahead.end) / ahead.speed;
  if (remaining <= 0) return true;
  // With a width of 200 the ahead line's right edge goes from 500 to 100 in those 4 seconds. A
  // line entering at 800 with speed 150 is then at 200 and fits; with speed 200 it is at 0 and
  // does not.
  return entryLeft - speed * remaining >= right - ahead.speed * remaining;
}

std::string TrimmedComment(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

std::string CountedComment(const std::string& text, int count) {
  return count > 1 ? text + " ×" + std::to_string(count) : text;
}

}  // namespace runtime
