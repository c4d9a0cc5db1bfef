#pragma once
// Frames and sound into an MP4 file through Mp4Writer. A frame's slot is its
// picture's place in the file, in pictures of 1 / fps seconds.

#include <platform/video/FrameSink.h>
#include <platform/video/Mp4Writer.h>

namespace platform {

// The file is created (or replaced) and its header written now, so a path that
// cannot be written is refused before any frame: nullptr with a sentence in
// *error naming the path and the reason.
std::unique_ptr<FrameSink> OpenMp4Sink(const std::string& path, const Mp4Settings& settings, std::string* error);

}  // namespace platform
