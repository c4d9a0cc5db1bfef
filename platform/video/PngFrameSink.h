#pragma once
// Frames as PNG files in a folder, each named after the runtime frame that
// drew it: frame-000123.png. Sound is not kept.

#include <platform/video/FrameSink.h>

namespace platform {

// The file name of frame `number`.
std::string PngFrameName(std::int64_t number);

// The folder is created when missing and must be writable now: nullptr with
// a sentence in *error naming the folder and the reason.
std::unique_ptr<FrameSink> OpenPngSink(const std::string& dir, std::string* error);

}  // namespace platform
