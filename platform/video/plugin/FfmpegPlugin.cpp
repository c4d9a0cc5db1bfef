#include <platform/video/plugin/FfmpegPlugin.h>

extern "C" __attribute__((visibility("default"))) const platform::VideoPlugin* vstudio_video_plugin_1() {
  static const platform::VideoPlugin table{&platform::FfmpegOpenDecoder, &platform::FfmpegEncodePattern};
  return &table;
}
