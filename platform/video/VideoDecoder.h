#pragma once
// Video demuxing and decoding with FFmpeg, one picture at a time as 8-bit
// RGBA. Every call may block on the file or the network, so a decoder
// belongs on a worker thread; the cancel flag it is given interrupts any
// blocking read.
//
// What a location may reach is fixed by its kind: an absolute path opens a
// regular file only (a device, FIFO or socket is refused on the opened
// descriptor, which is all FFmpeg reads) and may not open any other
// resource (a playlist or a crafted file cannot read other local files); an http(s) URL
// opens through http, https and the transports they need (tcp, tls) only.
// Anything else is refused before FFmpeg sees it ("pipe:0" would read our
// own standard input).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class VideoLocation { File, Web, Refused };

// File for a path starting with "/", Web for "http://" or "https://"
// (scheme in any case), Refused for anything else. Inline: the plugin checks
// every resource FFmpeg opens with it.
inline VideoLocation ClassifyVideoLocation(std::string_view location) {
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (location.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      const char c =
          location[i] >= 'A' && location[i] <= 'Z' ? static_cast<char>(location[i] - 'A' + 'a') : location[i];
      if (c != prefix[i]) return false;
    }
    return true;
  };
  if (!location.empty() && location.front() == '/') return VideoLocation::File;
  if (startsWithNoCase("http://") || startsWithNoCase("https://")) return VideoLocation::Web;
  return VideoLocation::Refused;
}

struct VideoPicture {
  double seconds = 0;  // presentation time from the start of the stream
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom
};

struct VideoOpenOptions {
  long ioTimeoutMs = 10000;                      // a read or connect that moves nothing this long fails
  int maxSide = 4096;                            // larger pictures are refused
  const std::atomic<bool>* cancelled = nullptr;  // set: blocking calls give up soon
  int audioRate = 0;                             // above 0: the sound is decoded too, as mono samples at this rate
};

// A decoder lives in the video plugin (see platform/loader/PluginLoader.h): the
// FFmpeg libraries are mapped only once a video is opened.
class VideoDecoder {
 public:
  // nullptr with a reason in *error when the location is refused, cannot be
  // reached or read, or holds no video stream that can be decoded, or when
  // the video plugin cannot be loaded.
  static std::unique_ptr<VideoDecoder> Open(const std::string& location, const VideoOpenOptions& options,
                                            std::string* error);
  virtual ~VideoDecoder() = default;
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual double duration() const = 0;      // seconds, from the stream; 0 when it does not say
  virtual double frameSeconds() const = 0;  // one picture's time from the stream's rate (1/25 when unknown)

  // The next picture. nullopt at the end of the stream (error left empty) or
  // on a failure (reason in *error).
  virtual std::optional<VideoPicture> Next(std::string* error) = 0;
  // Back to the first picture; false with a reason when the stream cannot seek.
  virtual bool Rewind(std::string* error) = 0;

  // With an audio rate: whether the stream has sound that can be decoded,
  // and the sound decoded so far and not yet taken (mono, in [-1, 1]), with
  // the stream time of its first sample in *firstSeconds. Sound comes as it
  // lies between the pictures that Next reads.
  virtual bool hasAudio() const = 0;
  virtual std::vector<float> TakeAudio(double* firstSeconds) = 0;

 protected:
  VideoDecoder() = default;
};

}  // namespace platform
