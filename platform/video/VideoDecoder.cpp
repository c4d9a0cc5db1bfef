/*
 * Opens decoders through the video plugin, and holds the loader of the plugin's table that the MP4
 * writer and the pattern encoder use as well.
 */
#include <platform/video/VideoDecoder.h>

#include <platform/loader/PluginLoader.h>
#include <platform/video/VideoPlugin.h>

namespace platform {

const VideoPlugin* LoadVideoPlugin(std::string* error) {
  void* entry = PluginEntry(kVideoPluginName, kVideoPluginEntry, error);
  // The entry is an untyped address, cast to the function type that returns the table; a null one
  // is never called.
  return entry ? reinterpret_cast<VideoPluginEntry>(entry)() : nullptr;
}

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& location, const VideoOpenOptions& options,
                                                 std::string* error) {
  // A refused location is told without loading anything.
  if (ClassifyVideoLocation(location) == VideoLocation::Refused) {
    if (error) *error = "neither an absolute path nor an http(s) URL";
    return nullptr;
  }
  const VideoPlugin* plugin = LoadVideoPlugin(error);
  return plugin ? plugin->open(location, options, error) : nullptr;
}

}  // namespace platform
