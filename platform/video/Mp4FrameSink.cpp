/*
 * Checks each frame against the size the file was opened with and passes it to the writer call for
 * its pixel format; sound and closing go straight through. The sink owns its writer and is built
 * only once that writer has opened.
 */
#include <platform/video/Mp4FrameSink.h>

namespace platform {

namespace {

class Mp4FrameSink final : public FrameSink {
 public:
  Mp4FrameSink(std::unique_ptr<Mp4Writer> writer, const std::string& path, const Mp4Settings& settings)
      : writer_(std::move(writer)), path_(path), width_(settings.width), height_(settings.height) {}

  bool Frame(const VideoFrame& frame, std::string* error) override {
    // The writer gets a bare pointer without a length, so the size and the buffer must be checked
    // here before it reads.
    if (frame.width != width_ || frame.height != height_ || !frame.Whole()) {
      if (error)
        *error = "The video '" + path_ + "' takes pictures of " + std::to_string(width_) + " x " +
                 std::to_string(height_) + "; frame " + std::to_string(frame.number) + " is not one.";
      return false;
    }
    // No stride is passed: for this format Whole() has already required it to equal the width.
    if (frame.format == PixelFormat::Yuv420) return writer_->WriteYuvFrame(frame.pixels->data(), frame.slot, error);
    return writer_->WriteFrame(frame.pixels->data(), frame.stride, frame.slot, error);
  }
  bool Audio(std::span<const float> samples, std::string* error) override {
    return writer_->WriteAudio(samples, error);
  }
  bool Close(std::string* error) override { return writer_->Close(error); }

 private:
  std::unique_ptr<Mp4Writer> writer_;
  std::string path_;
  int width_;
  int height_;
};

}  // namespace

std::unique_ptr<FrameSink> OpenMp4Sink(const std::string& path, const Mp4Settings& settings, std::string* error) {
  auto writer = Mp4Writer::Open(path, settings, error);
  if (!writer) return nullptr;
  return std::make_unique<Mp4FrameSink>(std::move(writer), path, settings);
}

}  // namespace platform
