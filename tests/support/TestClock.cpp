/*
 * Turns local calendar fields into a system clock instant through the C library's mktime, and
 * passes the CPU time query on to the engine's test driver.
 */
#include <tests/support/TestClock.h>

#include <engine/core/TestDriver.h>

#include <ctime>

namespace testsupport {

std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second,
                                                int millisecond) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime decide from the time zone whether daylight saving applies.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(millisecond);
}

double ThreadCpuSeconds() { return engine::TestDriver::ThreadCpuSeconds(); }

}  // namespace testsupport
