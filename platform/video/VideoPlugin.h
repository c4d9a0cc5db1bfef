#pragma once
// What the video plugin offers: the FFmpeg decoder behind VideoDecoder::Open,
// the encoder behind EncodePatternVideo and the MP4 writer behind Mp4Writer::Open. Both sides are built from this
// tree with the same compiler, so the table passes C++ types; the entry's
// name carries the table's version.

#include <platform/video/Mp4Writer.h>
#include <platform/video/PatternVideo.h>
#include <platform/video/VideoDecoder.h>

namespace platform {

struct VideoPlugin {
  std::unique_ptr<VideoDecoder> (*open)(const std::string& location, const VideoOpenOptions& options,
                                        std::string* error);
  std::optional<std::string> (*encodePattern)(const PatternVideoShape& shape, std::string* error);
  std::unique_ptr<Mp4Writer> (*openMp4)(const std::string& path, const Mp4Settings& settings, std::string* error);
};

inline constexpr char kVideoPluginName[] = "video";
inline constexpr char kVideoPluginEntry[] = "vstudio_video_plugin_3";
using VideoPluginEntry = const VideoPlugin* (*)();

// The plugin's table, loaded on first use; nullptr with the reason in *error.
const VideoPlugin* LoadVideoPlugin(std::string* error);

}  // namespace platform
