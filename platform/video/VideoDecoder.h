#pragma once
// Video demuxing and decoding with FFmpeg, one picture at a time as 8-bit
// RGBA. Every call may block on the file or the network, so a decoder
// belongs on a worker thread; the cancel flag it is given interrupts any
// blocking read.
//
// What a location may reach is fixed by its kind: an absolute path opens
// through the file protocol only and may not open any other resource (a
// playlist or a crafted file cannot read other local files); an http(s) URL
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
// (scheme in any case), Refused for anything else.
VideoLocation ClassifyVideoLocation(std::string_view location);

struct VideoPicture {
  double seconds = 0;  // presentation time from the start of the stream
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom
};

struct VideoOpenOptions {
  long ioTimeoutMs = 10000;  // a read or connect that moves nothing this long fails
  int maxSide = 4096;        // larger pictures are refused
  const std::atomic<bool>* cancelled = nullptr;  // set: blocking calls give up soon
  int audioRate = 0;  // above 0: the sound is decoded too, as mono samples at this rate
};

class VideoDecoder {
 public:
  // nullptr with a reason in *error when the location is refused, cannot be
  // reached or read, or holds no video stream that can be decoded.
  static std::unique_ptr<VideoDecoder> Open(const std::string& location, const VideoOpenOptions& options,
                                            std::string* error);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  int width() const;
  int height() const;
  double duration() const;       // seconds, from the stream; 0 when it does not say
  double frameSeconds() const;   // one picture's time from the stream's rate (1/25 when unknown)

  // The next picture. nullopt at the end of the stream (error left empty) or
  // on a failure (reason in *error).
  std::optional<VideoPicture> Next(std::string* error);
  // Back to the first picture; false with a reason when the stream cannot seek.
  bool Rewind(std::string* error);

  // With an audio rate: whether the stream has sound that can be decoded,
  // and the sound decoded so far and not yet taken (mono, in [-1, 1]), with
  // the stream time of its first sample in *firstSeconds. Sound comes as it
  // lies between the pictures that Next reads.
  bool hasAudio() const;
  std::vector<float> TakeAudio(double* firstSeconds);

 private:
  struct Impl;
  explicit VideoDecoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
