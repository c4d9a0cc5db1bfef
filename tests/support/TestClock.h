#pragma once
// Times the tests share: the frame time of a 60 Hz display, and instants
// named by this machine's local date and time, which is what the runtime's
// local-time strings are made from.

#include <chrono>

namespace testsupport {

inline constexpr double kFrameSeconds = 1.0 / 60;

// That local date and time (month 1 to 12) plus milliseconds, under the time
// zone in force when it is called.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour = 0, int minute = 0,
                                                int second = 0, int millisecond = 0);

}  // namespace testsupport
