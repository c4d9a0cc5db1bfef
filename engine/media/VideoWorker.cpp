/*
 * Decodes one video ahead of its player. Run opens the decoder, then loops: it decodes one picture
 * with the lock released, stores it under the lock, and sleeps when Idle finds nothing to do.
 * Calls from the frame thread change the shared state under mutex_ and wake the loop when they
 * make room, ask for a rewind or cancel. A process-wide count of busy workers is kept alongside,
 * and WaitForVideoWork blocks until it is 0.
 */
#include <engine/media/VideoWorker.h>

#include <algorithm>
#include <chrono>

namespace engine {

namespace {

// Workers that have work they can do now, for WaitForVideoWork.
struct BusyWorkers {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
};

BusyWorkers& Busy() {
  static BusyWorkers busy;
  return busy;
}

// Decoded pictures kept ahead: enough to cover a long frame, bounded in bytes.
constexpr std::size_t kQueueBytes = 48u << 20;
constexpr std::size_t kMaxQueued = 30;
constexpr std::size_t kMaxAudioSeconds = 10;

}  // namespace

VideoWorker::VideoWorker(std::string location, long ioTimeoutMs, int audioRate) : audioRate_(audioRate) {
  // Set before the thread starts, so a WaitForVideoWork right after construction already counts
  // the opening.
  SetBusy(true);
  thread_ = std::thread([this, location = std::move(location), ioTimeoutMs, audioRate]() mutable {
    Run(std::move(location), ioTimeoutMs, audioRate);
  });
}

VideoWorker::~VideoWorker() {
  Cancel();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  SetBusy(false);
}

void VideoWorker::Cancel() {
  // The flag is atomic because the decoder is given a pointer to it and Run's open happens without
  // mutex_. Notifying under the lock means a thread between its test and its sleep cannot miss the
  // wake.
  cancelled_.store(true, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  SetBusy(true);  // until the thread has noticed and returned
  wake_.notify_all();
}

void VideoWorker::SetBusy(bool busy) {
  // Under mutex_ (or before the thread runs), so transitions never cross.
  if (busy && ended_.load(std::memory_order_acquire)) return;
  // Only changes are counted, so a worker adds at most 1 however often this is called. The test
  // above keeps a late Cancel from marking an ended worker busy, which no thread would clear
  // again.
  if (busy == busy_) return;
  busy_ = busy;
  BusyWorkers& b = Busy();
  // Taken with mutex_ usually held, so code that holds this lock must not go on to take a worker's
  // mutex_.
  std::lock_guard lock(b.mutex);
  b.count += busy ? 1 : -1;
  b.changed.notify_all();
}

bool VideoWorker::Idle() const {
  if (status_.phase == Phase::Failed) return true;
  // Tested before the end and the full queue, since a pending rewind is work in either case.
  if (rewind_) return false;
  return status_.atEnd || queue_.size() >= maxQueued_;
}

VideoWorker::Status VideoWorker::status() const {
  std::lock_guard lock(mutex_);
  Status s = status_;
  s.queued = queue_.size();
  return s;
}

std::optional<platform::VideoPicture> VideoWorker::TakeDue(double seconds) {
  std::lock_guard lock(mutex_);
  std::optional<platform::VideoPicture> due;
  // With pictures at 0, 0.04 and 0.08 s and a time of 0.05, the one at 0.04 is returned and the
  // one at 0.08 stays queued.
  while (!queue_.empty() && queue_.front().seconds <= seconds) {
    due = std::move(queue_.front());
    queue_.pop_front();
  }
  if (due) {
    // Marked busy here, not when the thread wakes, so WaitForVideoWork cannot slip through in
    // between.
    SetBusy(!Idle());
    wake_.notify_all();
  }
  return due;
}

void VideoWorker::MixAudio(double from, double span, float* out, std::size_t frames) {
  std::lock_guard lock(mutex_);
  if (audioRate_ <= 0 || frames == 0) return;
  for (std::size_t k = 0; k < frames; ++k) {
    const double t = from + span * static_cast<double>(k) / static_cast<double>(frames);
    // Picks the sample at or before the time, without blending; times outside the buffer add
    // nothing. With audioFirst_ 2.0 and a rate of 1000, time 2.5 reads sample 500.
    const double at = (t - audioFirst_) * audioRate_;
    if (at >= 0 && at < static_cast<double>(audio_.size())) out[k] += audio_[static_cast<std::size_t>(at)];
  }
  const double used = (from + span - audioFirst_) * audioRate_;
  const std::size_t drop = used <= 0 ? 0 : std::min(audio_.size(), static_cast<std::size_t>(used));
  audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(drop));
  // Moves with the dropped samples so that index 0 keeps its right time: after 750 samples at a
  // rate of 1000, 2.0 becomes 2.75.
  audioFirst_ += static_cast<double>(drop) / audioRate_;
}

void VideoWorker::Rewind() {
  std::lock_guard lock(mutex_);
  if (status_.phase == Phase::Failed) return;
  queue_.clear();
  audio_.clear();
  // Must be cleared with the queue, or the player would take the empty queue for the end of the
  // video. The decoder is used only by the thread, so the seek itself is left to Run.
  status_.atEnd = false;
  rewind_ = true;
  SetBusy(true);
  wake_.notify_all();
}

void VideoWorker::Run(std::string location, long ioTimeoutMs, int audioRate) {
  platform::VideoOpenOptions options;
  options.ioTimeoutMs = ioTimeoutMs;
  options.audioRate = audioRate;
  options.cancelled = &cancelled_;
  std::string error;
  auto decoder = platform::VideoDecoder::Open(location, options, &error);
  // The open ran without the lock, so status() stayed responsive. From here each return happens
  // with the lock held, as finish needs for SetBusy.
  std::unique_lock lock(mutex_);
  auto finish = [&] {
    ended_.store(true, std::memory_order_release);  // first: whoever sees it idle sees it ended
    SetBusy(false);
  };
  if (!decoder) {
    status_.phase = Phase::Failed;
    status_.error = error;
    return finish();
  }
  status_.phase = Phase::Ready;
  status_.duration = decoder->duration();
  status_.frameSeconds = decoder->frameSeconds();
  status_.width = decoder->width();
  status_.height = decoder->height();
  const std::size_t pictureBytes =
      static_cast<std::size_t>(status_.width) * static_cast<std::size_t>(status_.height) * 4;
  // A 1920x1080 picture takes 8294400 bytes, so 6 fit; 320x240 would allow 163 and is cut to 30,
  // and very large pictures still get 2.
  maxQueued_ = std::clamp<std::size_t>(kQueueBytes / std::max<std::size_t>(pictureBytes, 1), 2, kMaxQueued);

  for (;;) {
    SetBusy(!Idle() || cancelled_.load(std::memory_order_relaxed));
    wake_.wait(lock, [&] { return !Idle() || cancelled_.load(std::memory_order_relaxed); });
    if (cancelled_.load(std::memory_order_relaxed)) return finish();
    const bool rewind = rewind_;
    // Cleared before unlocking, so a rewind asked for during the decoding sets it afresh and is
    // seen below.
    rewind_ = false;
    lock.unlock();
    bool ok = true;
    std::optional<platform::VideoPicture> picture;
    std::vector<float> sound;
    double soundFirst = 0;
    if (rewind) {
      ok = decoder->Rewind(&error);
    } else {
      picture = decoder->Next(&error);
      // No picture and no error text means the end of the stream, not a failure.
      ok = picture || error.empty();
      sound = decoder->TakeAudio(&soundFirst);
    }
    lock.lock();
    if (cancelled_.load(std::memory_order_relaxed)) return finish();
    if (!ok) {
      status_.phase = Phase::Failed;
      status_.error = error;
      queue_.clear();
      return finish();
    }
    // After the loop's own rewind nothing was decoded either, and going on would wrongly set
    // atEnd.
    if (rewind_ || rewind) continue;  // a picture decoded before a new rewind is stale
    if (!sound.empty()) {
      // The start time is taken only for an empty buffer; later sound is appended as following on
      // without a gap.
      if (audio_.empty()) audioFirst_ = soundFirst;
      audio_.insert(audio_.end(), sound.begin(), sound.end());
      // Sound far ahead of the pictures (a badly interleaved file) is not hoarded.
      const std::size_t cap = static_cast<std::size_t>(audioRate_) * kMaxAudioSeconds;
      if (audio_.size() > cap) {
        const std::size_t drop = audio_.size() - cap;
        audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(drop));
        audioFirst_ += static_cast<double>(drop) / audioRate_;
      }
    }
    if (picture)
      queue_.push_back(std::move(*picture));
    else
      status_.atEnd = true;
  }
}

void WaitForVideoWork(long timeoutMs) {
  BusyWorkers& b = Busy();
  std::unique_lock lock(b.mutex);
  b.changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0L)), [&] { return b.count == 0; });
}

}  // namespace engine
