#pragma once
// One video's demuxing and decoding on a thread of its own, so a frame never
// waits on the network or the decoder. The worker opens the location, then
// decodes ahead into a short queue of pictures and sleeps while the queue is
// full; the frame thread takes the pictures that are due. Destroying it
// cancels any blocking read and joins the thread.

#include <platform/video/VideoDecoder.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace engine {

class VideoWorker {
 public:
  enum class Phase { Opening, Ready, Failed };
  struct Status {
    Phase phase = Phase::Opening;
    std::string error;        // why it failed
    double duration = 0;      // from the stream; 0 when it does not say
    double frameSeconds = 0;  // one picture's time
    int width = 0, height = 0;
    bool atEnd = false;      // every picture of the stream is decoded
    std::size_t queued = 0;  // pictures waiting to be taken
  };

  // With an audio rate above 0 the sound is decoded too (mono at that rate).
  VideoWorker(std::string location, long ioTimeoutMs, int audioRate = 0);  // starts at once
  ~VideoWorker();
  VideoWorker(const VideoWorker&) = delete;
  VideoWorker& operator=(const VideoWorker&) = delete;

  Status status() const;
  // The latest picture due at `seconds`, the earlier due ones dropped;
  // nullopt when none is due.
  std::optional<platform::VideoPicture> TakeDue(double seconds);
  // Adds the sound of stream time [from, from + span) into out[0..frames),
  // spread evenly, and lets go of the sound before its end.
  void MixAudio(double from, double span, float* out, std::size_t frames);
  void Rewind();  // back to the first picture; the queue empties at once
  void Cancel();  // gives up soon, also in the middle of a blocking read
  bool Ended() const { return ended_.load(std::memory_order_acquire); }  // the thread has returned

 private:
  void Run(std::string location, long ioTimeoutMs, int audioRate);
  bool Idle() const;  // nothing to do until the frame thread acts; under mutex_
  void SetBusy(bool busy);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Status status_;
  std::deque<platform::VideoPicture> queue_;
  std::deque<float> audio_;  // decoded sound, from stream time audioFirst_
  double audioFirst_ = 0;
  int audioRate_ = 0;
  std::size_t maxQueued_ = 2;
  bool rewind_ = false;
  bool busy_ = false;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

// Blocks until no video worker of this process has work it can do without
// the frame thread (opening, reading, decoding ahead, ending after a cancel),
// or the timeout passed.
// For drivers that run frames back to back, as they wait for transfers.
void WaitForVideoWork(long timeoutMs);

}  // namespace engine
