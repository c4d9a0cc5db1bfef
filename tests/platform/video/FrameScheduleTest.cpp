#include <gtest/gtest.h>

#include <platform/video/FrameSchedule.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

using platform::FrameSchedule;

// (frame number, slot) of the frames taken from `frames` runtime frames whose
// clock is a sum of 1 / tickRate steps, as the runtime's clock is.
std::vector<std::pair<int, std::int64_t>> Taken(FrameSchedule schedule, int tickRate, int frames) {
  std::vector<std::pair<int, std::int64_t>> taken;
  double clock = 0;
  for (int n = 0; n < frames; ++n) {
    if (auto slot = schedule.Take(n, clock)) taken.emplace_back(n, *slot);
    clock += 1.0 / tickRate;
  }
  return taken;
}

TEST(FrameSchedule, AVideoTakesTheFirstFrameOfEachSlotOfItsRate) {
  using Taken_ = std::vector<std::pair<int, std::int64_t>>;
  struct Case {
    int fps;
    int tickRate;
    int frames;
    Taken_ expected;
  };
  const Case cases[] = {
      {30, 60, 9, {{0, 0}, {2, 1}, {4, 2}, {6, 3}, {8, 4}}},             // every other frame
      {60, 60, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},                     // every frame
      {20, 60, 10, {{0, 0}, {3, 1}, {6, 2}, {9, 3}}},                    // every third
      {25, 60, 13, {{0, 0}, {3, 1}, {5, 2}, {8, 3}, {10, 4}, {12, 5}}},  // 60 / 25 does not divide
      {24, 60, 14, {{0, 0}, {3, 1}, {5, 2}, {8, 3}, {10, 4}, {13, 5}}},
      {90, 60, 5, {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 6}}},  // faster than the ticks: slots skipped
      {30, 24, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 5}}},  // a slow runtime keeps to the clock
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Taken(FrameSchedule::AtRate(c.fps), c.tickRate, c.frames), c.expected)
        << c.fps << " fps on " << c.tickRate << " ticks";
  }
  // Over a minute the clock's rounding never doubles or loses a slot.
  const auto minute = Taken(FrameSchedule::AtRate(30), 60, 3600);
  ASSERT_EQ(minute.size(), 1800u);
  for (std::size_t k = 0; k < minute.size(); ++k)
    EXPECT_EQ(minute[k], std::make_pair(static_cast<int>(2 * k), static_cast<std::int64_t>(k)));
}

TEST(FrameSchedule, AnUnevenClockFillsTheSlotsItReaches) {
  FrameSchedule schedule = FrameSchedule::AtRate(30);
  const double clock[] = {0, 0.02, 0.03, 0.07, 0.1, 0.1, 0.2};
  const std::optional<std::int64_t> slots[] = {0, std::nullopt, std::nullopt, 2, 3, std::nullopt, 6};
  for (int n = 0; n < 7; ++n) EXPECT_EQ(schedule.Take(n, clock[n]), slots[n]) << "frame " << n << " at " << clock[n];
}

TEST(FrameSchedule, PicturesTakeEveryNthFrameByNumber) {
  struct Case {
    int every;
    std::vector<std::pair<int, std::int64_t>> expected;
  };
  const Case cases[] = {
      {1, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
      {3, {{0, 0}, {3, 3}, {6, 6}}},
      {0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},  // taken as 1
  };
  for (const Case& c : cases) EXPECT_EQ(Taken(FrameSchedule::Every(c.every), 60, 7), c.expected) << c.every;
}

}  // namespace
