#pragma once
// Times the tests share: the frame time of a 60 Hz display, and instants
// named by this machine's local date and time, which is what the runtime's
// local-time strings are made from.

#include <chrono>

namespace testsupport {

inline constexpr double kFrameSeconds = 1.0 / 60;

// What a hostile input may cost one frame, in CPU time of the frame thread.
// Sanitized builds run unoptimised and several times slower, so theirs is
// wider, still far below what the faults these bounds catch cost.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kFrameBoundSeconds = 1.0;
#else
inline constexpr double kFrameBoundSeconds = 0.1;
#endif

// CPU time the calling thread has used so far.
double ThreadCpuSeconds();

// That local date and time (month 1 to 12) plus milliseconds, under the time
// zone in force when it is called.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour = 0, int minute = 0,
                                                int second = 0, int millisecond = 0);

}  // namespace testsupport
