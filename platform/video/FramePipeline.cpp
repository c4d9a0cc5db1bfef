/*
 * Passes frames and audio through one queue to a worker thread, which alone calls the sink, so
 * both reach it in the order they were pushed. The mutex guards the queue, the counts and the list
 * of spare pixel buffers; work_ wakes the worker and room_ wakes a paced producer. Buffers go
 * round: Buffer hands one out, Push queues it inside a frame, and the worker gives it back after
 * writing. Finish stops new input, lets the worker empty the queue and reports the result.
 */
#include <platform/video/FramePipeline.h>

#include <fmt/format.h>

#include <algorithm>

namespace platform {

FramePipeline::FramePipeline(std::unique_ptr<FrameSink> sink, const FramePipelineOptions& options, Logger& log)
    : sink_(std::move(sink)), options_(options), log_(log) {
  // With a capacity of 0 a paced Push would wait until the pipeline stops, and any other would
  // drop every frame.
  options_.capacity = std::max<std::size_t>(1, options_.capacity);
  worker_ = std::thread([this] { Run(); });
}

FramePipeline::~FramePipeline() { Finish(); }

std::shared_ptr<std::vector<std::uint8_t>> FramePipeline::Buffer(std::size_t bytes) {
  std::shared_ptr<std::vector<std::uint8_t>> buffer;
  {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      buffer = std::move(free_.back());
      free_.pop_back();
    }
  }
  if (!buffer) buffer = std::make_shared<std::vector<std::uint8_t>>();
  // A reused buffer keeps its old bytes, so the caller must write all of them.
  buffer->resize(bytes);
  return buffer;
}

// Call with mutex_ held, since it changes free_. At most capacity + 2 buffers are kept, so 5 for a
// capacity of 3; the others are released.
void FramePipeline::Recycle(VideoFrame& frame) {
  // Only a buffer nobody else holds is drawn into again.
  if (frame.pixels && frame.pixels.use_count() == 1 && free_.size() < options_.capacity + 2)
    free_.push_back(std::const_pointer_cast<std::vector<std::uint8_t>>(std::move(frame.pixels)));
  frame.pixels.reset();
}

void FramePipeline::Return(std::shared_ptr<const std::vector<std::uint8_t>> pixels) {
  std::lock_guard lock(mutex_);
  VideoFrame frame;
  frame.pixels = std::move(pixels);
  Recycle(frame);
}

FramePush FramePipeline::Push(VideoFrame frame) {
  bool dropped = false;
  bool firstDrop = false;
  {
    std::unique_lock lock(mutex_);
    if (options_.pacing == FramePacing::Paced)
      room_.wait(lock, [&] { return framesQueued_ < options_.capacity || stopped_.load(); });
    if (stopped_.load()) return FramePush::Stopped;
    ++pushed_;
    if (framesQueued_ >= options_.capacity) {
      dropped = true;
      // True only for the first drop, so the message below appears once, and it is logged after
      // the lock is gone.
      firstDrop = dropped_++ == 0;
      Recycle(frame);
    } else {
      ++framesQueued_;
      queue_.push_back({std::move(frame), {}});
      work_.notify_one();
    }
  }
  if (firstDrop)
    log_.Info(fmt::format("The {} falls behind; frames are dropped (the count comes at the end).", options_.what));
  return dropped ? FramePush::Dropped : FramePush::Queued;
}

void FramePipeline::PushAudio(std::vector<float> samples) {
  if (samples.empty()) return;
  std::lock_guard lock(mutex_);
  if (stopped_.load()) return;
  // Audio does not count towards the capacity, so it neither waits nor is dropped when frames fill
  // the queue.
  queue_.push_back({{}, std::move(samples)});
  work_.notify_one();
}

void FramePipeline::Run() {
  bool failed = false;
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return !queue_.empty() || finishing_; });
      // An empty queue here means finishing_ is set; what was queued before Finish is still
      // handled first.
      if (queue_.empty()) break;
      item = std::move(queue_.front());
      queue_.pop_front();
      if (item.frame.pixels) {
        --framesQueued_;
        room_.notify_all();
      }
    }
    const bool isFrame = item.frame.pixels != nullptr;
    std::string error;
    bool ok = true;
    // After a failure items are still taken off the queue but no longer reach the sink, so their
    // buffers are recycled and the queue empties.
    if (!failed) ok = isFrame ? sink_->Frame(item.frame, &error) : sink_->Audio(item.samples, &error);
    std::string closeError;
    if (!ok) {
      failed = true;
      // Closed now, so the output keeps what came before however long the run goes on.
      log_.Error(error);
      if (!sink_->Close(&closeError)) log_.Error(closeError);
    }
    std::lock_guard lock(mutex_);
    if (!ok) {
      error_ = error;
      stopped_ = true;
    }
    if (isFrame) {
      if (ok && !failed) ++written_;
      Recycle(item.frame);
    }
  }
  // The sink was already closed when it failed.
  if (failed) return;
  std::string error;
  if (!sink_->Close(&error)) {
    log_.Error(error);
    std::lock_guard lock(mutex_);
    error_ = error;
  }
}

std::int64_t FramePipeline::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

FrameReport FramePipeline::Finish() {
  {
    std::lock_guard lock(mutex_);
    if (!finished_) {
      finished_ = true;
      finishing_ = true;
      stopped_ = true;
      work_.notify_one();
      room_.notify_all();
    }
  }
  // Joined without the lock, which the worker needs to finish. After it the counts are final, and
  // a later call, such as the destructor's, returns the same report without logging again.
  if (worker_.joinable()) worker_.join();
  std::lock_guard lock(mutex_);
  FrameReport report{written_, dropped_, error_};
  if (dropped_ > 0 && !droppedLogged_) {
    droppedLogged_ = true;
    log_.Info(fmt::format("The {} fell behind and dropped {} of {} frames.", options_.what, dropped_, pushed_));
  }
  return report;
}

}  // namespace platform
