#pragma once
// The video plugin's two halves, gathered into its table in FfmpegPlugin.cpp.

#include <platform/video/VideoPlugin.h>

namespace platform {

std::unique_ptr<VideoDecoder> FfmpegOpenDecoder(const std::string& location, const VideoOpenOptions& options,
                                                std::string* error);
std::optional<std::string> FfmpegEncodePattern(const PatternVideoShape& shape, std::string* error);

}  // namespace platform
