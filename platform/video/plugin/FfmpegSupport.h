#pragma once
// Small helpers shared by the FFmpeg adapters.

#include <string>

namespace platform {

// FFmpeg writes its own warnings to standard error; we report failures in
// our own words instead. Called before the first use; safe from any thread.
void QuietFfmpegLog();

// The text of an FFmpeg error code.
std::string FfmpegError(int code);

}  // namespace platform
