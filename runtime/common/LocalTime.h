#pragma once
// Device-local timestamps in the backend's and the file namer's formats.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace runtime {

// Tokens: yyyy MM dd HH mm ss fff (milliseconds), zero-padded; every other
// character is copied as is. Case matters: MM is the month, mm the minute.
std::string FormatLocalTime(std::chrono::system_clock::time_point t, std::string_view pattern);

// The wall clock local-time strings are made from. The runtime context holds
// the one in use; tests and the demo set their own there.
using WallClock = std::function<std::chrono::system_clock::time_point()>;
WallClock SystemWallClock();

// The clock's now as "yyyy-MM-dd HH:mm:ss", the form the backend expects.
std::string LocalTimeNow(const WallClock& clock);

}  // namespace runtime
