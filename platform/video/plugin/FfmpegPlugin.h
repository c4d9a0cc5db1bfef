#pragma once
// The video plugin's parts, gathered into its table in FfmpegPlugin.cpp.

#include <platform/video/VideoPlugin.h>

namespace platform {

std::unique_ptr<VideoDecoder> FfmpegOpenDecoder(const std::string& location, const VideoOpenOptions& options,
                                                std::string* error);
std::optional<std::string> FfmpegEncodePattern(const PatternVideoShape& shape, std::string* error);
std::unique_ptr<Mp4Writer> FfmpegOpenMp4(const std::string& path, const Mp4Settings& settings, std::string* error);

}  // namespace platform
