#pragma once
// H.264 and AAC into an MP4 file that browsers and phones play: libx264
// (yuv420p, BT.709 limited range, tagged so), FFmpeg's AAC encoder, the moov
// atom at the front. Lives in the video plugin; every call may block on encoding or the
// disk, so a writer belongs on a worker thread (see FramePipeline.h).
//
// A disk that fills up does not cost the file: room for the index is kept
// allocated ahead of the pictures, so when the file cannot grow any further
// the writer stops taking pictures and sound, and Close still completes a
// playable file of what came before.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform {

struct Mp4Settings {
  int width = 0;                    // even
  int height = 0;                   // even
  int fps = 30;                     // pictures a second; a picture's place in the file is counted in these
  int audioRate = 0;                // samples a second of the sound; 0: no sound track
  int channels = 1;                 // of the sound, 1 or 2; samples come interleaved
  int crf = 23;                     // x264 constant rate factor: lower is better and larger
  std::string preset = "veryfast";  // x264 speed preset
  int threads = 0;                  // encoder threads, on slices of a picture; 0: as many as FFmpeg picks
  // Pictures x264 holds ahead to plan the rate, and B-pictures in a row at
  // most: each picture held costs ~10 MB at 1080p, so a rendering runtime
  // holds none.
  int lookahead = 0;
  int bframes = 0;
};

class Mp4Writer {
 public:
  // Creates or replaces the file and writes its header. nullptr with a sentence in
  // *error (naming the path and the reason) when the file cannot be written, the
  // settings are unfit, this FFmpeg lacks libx264, or the video plugin cannot be loaded.
  static std::unique_ptr<Mp4Writer> Open(const std::string& path, const Mp4Settings& settings, std::string* error);
  virtual ~Mp4Writer() = default;  // without Close the file is left incomplete
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  // One picture, width x height RGBA pixels, rows `stride` bytes apart, top to
  // bottom, shown from `slot` / fps seconds until the next picture's slot. Slots
  // increase; a gap holds the picture before. False with a sentence in *error
  // once nothing more can be written (then only Close is of use).
  [[nodiscard]] virtual bool WriteFrame(const std::uint8_t* rgba, int stride, std::int64_t slot,
                                        std::string* error) = 0;
  // The same for a picture already in YUV 4:2:0 (BT.709 limited range): the
  // Y plane, width x height, then U and V, (width / 2) x (height / 2) each,
  // tightly packed, rows top to bottom, as PixelFormat::Yuv420 lays it out.
  [[nodiscard]] virtual bool WriteYuvFrame(const std::uint8_t* yuv, std::int64_t slot, std::string* error) = 0;
  // Sound following the sound before, `channels` interleaved samples in [-1, 1]
  // per frame, starting at the file's time 0. False as WriteFrame.
  [[nodiscard]] virtual bool WriteAudio(std::span<const float> samples, std::string* error) = 0;
  // Completes the file. After a failed write the file holds what came before it.
  // False with a sentence in *error when the file cannot be completed.
  [[nodiscard]] virtual bool Close(std::string* error) = 0;

 protected:
  Mp4Writer() = default;
};

}  // namespace platform
