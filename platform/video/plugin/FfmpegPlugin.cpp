/*
 * Exports one C-linkage function that returns a static table of the FFmpeg decoder, pattern
 * encoder and MP4 writer.
 */
#include <platform/video/plugin/FfmpegPlugin.h>

extern "C" __attribute__((visibility("default"))) const platform::VideoPlugin* vstudio_video_plugin_3() {
  static const platform::VideoPlugin table{&platform::FfmpegOpenDecoder, &platform::FfmpegEncodePattern,
                                           &platform::FfmpegOpenMp4};
  return &table;
}
