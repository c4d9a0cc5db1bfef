/*
 * Checks how a time point is turned into local-time text, both through an explicit pattern and
 * through LocalTimeNow's fixed form. A fixed local instant feeds most cases, so the expected text
 * is the same in whatever time zone the tests run; the last test uses the real clock and can check
 * only the shape.
 */
#include <gtest/gtest.h>

#include <runtime/common/LocalTime.h>
#include <tests/support/TestClock.h>

namespace {

// 2024-03-07 05:04:09.123 on this machine's clock.
std::chrono::system_clock::time_point LocalInstant() { return testsupport::LocalTime(2024, 3, 7, 5, 4, 9, 123); }

TEST(FormatLocalTime, ExpandsEveryTokenZeroPadded) {
  const auto t = LocalInstant();
  // In "HHh" the pair is a token and the single h after it is copied as it stands.
  const std::pair<const char*, const char*> cases[] = {
      {"yyyy-MM-dd HH:mm:ss", "2024-03-07 05:04:09"},
      {"yyyyMMddHHmmssfff", "20240307050409123"},
      {"HH:mm:ss.fff", "05:04:09.123"},
      {"[dd/MM] at HHh", "[07/03] at 05h"},
      {"no tokens here", "no tokens here"},
      {"", ""},
  };
  for (const auto& [pattern, expected] : cases) {
    EXPECT_EQ(runtime::FormatLocalTime(t, pattern), expected) << pattern;
  }
}

TEST(FormatLocalTime, PadsMillisecondsToThreeDigits) {
  // 123 - 116 leaves 7 ms within the same second, so the padding must give "007".
  const auto t = LocalInstant() - std::chrono::milliseconds(116);
  EXPECT_EQ(runtime::FormatLocalTime(t, "ss.fff"), "09.007");
}

TEST(LocalTimeNow, ComesFromTheGivenClock) {
  EXPECT_EQ(runtime::LocalTimeNow([] { return LocalInstant(); }), "2024-03-07 05:04:09");
  // The afternoon in 24-hour form.
  EXPECT_EQ(runtime::LocalTimeNow([] { return LocalInstant() + std::chrono::hours(12); }), "2024-03-07 17:04:09");
}

TEST(LocalTimeNow, HasTheBackendFormOnTheSystemClock) {
  const std::string now = runtime::LocalTimeNow(runtime::SystemWallClock());
  const std::string shape = "dddd-dd-dd dd:dd:dd";
  ASSERT_EQ(now.size(), shape.size()) << now;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd') {
      EXPECT_TRUE(now[i] >= '0' && now[i] <= '9') << now;
    } else {
      EXPECT_EQ(now[i], shape[i]) << now;
    }
  }
}

}  // namespace
