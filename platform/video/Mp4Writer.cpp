/*
 * Opens the writer through the video plugin's table; when the plugin cannot be loaded, the result
 * is nullptr.
 */
#include <platform/video/Mp4Writer.h>

#include <platform/video/VideoPlugin.h>

namespace platform {

std::unique_ptr<Mp4Writer> Mp4Writer::Open(const std::string& path, const Mp4Settings& settings, std::string* error) {
  const VideoPlugin* plugin = LoadVideoPlugin(error);
  return plugin ? plugin->openMp4(path, settings, error) : nullptr;
}

}  // namespace platform
