#pragma once
// Frames and sound handed from the frame thread to a sink that works on a
// thread of its own, through a bounded queue of frames.
//
//   Paced     the producer waits for room, so no frame is lost (a demo run
//             back to back goes at the encoder's speed).
//   Realtime  the producer never waits: a frame that finds the queue full is
//             dropped and counted; the first drop is logged once, the count
//             at the end.
//
// Sound is never dropped and never waits: it is small, and a gap would put
// the rest out of step with the pictures. When the sink fails (the disk is
// full) its error is logged once, the sink is closed at once so its output
// keeps what came before, and everything pushed after is let go: the
// producer goes on as before.
//
// Frames travel without a copy: draw into Buffer(), hand it to Push().

#include <platform/log/Logger.h>
#include <platform/video/FrameSink.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

enum class FramePacing { Paced, Realtime };

struct FramePipelineOptions {
  FramePacing pacing = FramePacing::Paced;
  std::size_t capacity = 8;            // frames waiting at most; below 1 is taken as 1
  std::string what = "video encoder";  // in log lines: "The video encoder falls behind; ..."
};

enum class FramePush { Queued, Dropped, Stopped };

struct FrameReport {
  std::int64_t written = 0;  // frames the sink took
  std::int64_t dropped = 0;  // frames let go because the queue was full
  std::string error;         // empty when the sink took everything and closed well
};

class FramePipeline {
 public:
  // `log` must outlive the pipeline.
  FramePipeline(std::unique_ptr<FrameSink> sink, const FramePipelineOptions& options, Logger& log);
  ~FramePipeline();  // Finish(), when not called yet
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // A buffer of `bytes` bytes to draw the next frame into: one the sink is done
  // with when there is one, so a steady stream allocates nothing.
  std::shared_ptr<std::vector<std::uint8_t>> Buffer(std::size_t bytes);
  // Hands a frame over. Stopped once the sink failed or the pipeline finished.
  FramePush Push(VideoFrame frame);
  // A buffer the caller kept after its Push and is done with: drawn into again
  // once the sink is done with it too.
  void Return(std::shared_ptr<const std::vector<std::uint8_t>> pixels);
  void PushAudio(std::vector<float> samples);

  // Lets the sink take what is queued, closes it, and tells how it went; the
  // dropped count is logged here. Later calls return the same report.
  FrameReport Finish();

  bool stopped() const { return stopped_.load(); }  // the sink failed, or Finish was called
  std::int64_t dropped() const;

 private:
  struct Item {
    VideoFrame frame;  // no pixels: sound
    std::vector<float> samples;
  };

  void Run();
  void Recycle(VideoFrame& frame);  // under mutex_

  std::unique_ptr<FrameSink> sink_;
  FramePipelineOptions options_;
  Logger& log_;

  mutable std::mutex mutex_;
  std::condition_variable work_;  // the worker: something queued, or finishing
  std::condition_variable room_;  // a paced producer: a frame left the queue
  std::deque<Item> queue_;
  std::size_t framesQueued_ = 0;
  std::vector<std::shared_ptr<std::vector<std::uint8_t>>> free_;  // buffers the sink is done with
  std::int64_t written_ = 0;
  std::int64_t dropped_ = 0;
  std::int64_t pushed_ = 0;
  std::string error_;
  bool finishing_ = false;
  bool finished_ = false;
  bool droppedLogged_ = false;
  std::atomic<bool> stopped_{false};
  std::thread worker_;
};

}  // namespace platform
