#include <app/common/FrameOutput.h>

#include <platform/video/Mp4FrameSink.h>
#include <platform/video/PngFrameSink.h>

#include <algorithm>

#include <sched.h>
#include <vector>

#include <fmt/format.h>

namespace app {
namespace {

// Frames waiting for an encoder: enough to ride out its uneven pace (each
// holds 3 MB at 1080p in YUV, 8 MB in RGBA); the renderer and the encoder
// share the cores, so a longer queue buys nothing.
constexpr std::size_t kQueuedFrames = 3;

// FFmpeg counts the machine's cores, not those the process may use; more than
// 4 slices of a 1080p picture gain little.
int EncoderThreads() {
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 4;
  return std::clamp(CPU_COUNT(&allowed), 1, 4);
}

}  // namespace

FrameOutputOptions FrameOutputOptions::Of(const Settings& settings) {
  return {settings.renderFile, settings.renderFps, settings.framesDir, settings.framesEvery, settings.renderDevice};
}

bool FrameOutputFlags::TakesValue(std::string_view flag) {
  return std::find(kFlags.begin(), kFlags.end(), flag) != kFlags.end();
}

FrameOutputFlags::FrameOutputFlags(FlagParser& flags) {
  for (std::size_t i = 0; i < kFlags.size(); ++i) {
    auto [valueName, description] = SettingFlagHelp(kFlags[i]);
    flags.Add(kFlags[i], valueName, description, &given_[i]);
  }
}

bool FrameOutputFlags::Read(FrameOutputOptions* options, std::string* error) const {
  Settings settings;
  for (std::size_t i = 0; i < kFlags.size(); ++i)
    if (!given_[i].empty() && !ApplySettingFlag(settings, kFlags[i], given_[i], error)) return false;
  *options = FrameOutputOptions::Of(settings);
  return true;
}

std::unique_ptr<FrameOutput> FrameOutput::Open(engine::Engine& engine, const FrameOutputOptions& options,
                                               platform::FramePacing pacing, std::string* error) {
  const int width = engine.screenWidth(), height = engine.screenHeight();
  if (!options.video.empty() && (width % 2 != 0 || height % 2 != 0)) {
    *error = fmt::format(
        "An mp4 holds pictures of even sides only; the screen is {} x {}. Pass --screen with even "
        "sides for --render.",
        width, height);
    return nullptr;
  }
  engine::gfx::FrameRenderOptions renderOptions;
  renderOptions.device = options.device;
  auto renderer = engine::gfx::FrameRenderer::Open(engine, renderOptions, error);
  if (!renderer) return nullptr;
  std::unique_ptr<FrameOutput> output(new FrameOutput(engine, std::move(renderer)));
  platform::Logger& log = engine.log();
  if (!options.video.empty()) {
    platform::Mp4Settings mp4{width, height, options.videoFps, engine::AudioSystem::kRecordRate, 1};
    mp4.threads = EncoderThreads();
    auto sink = platform::OpenMp4Sink(options.video, mp4, error);
    if (!sink) {
      *error += " Pass --render with a file that can be written.";
      return nullptr;
    }
    output->video_ =
        Output{std::make_unique<platform::FramePipeline>(
                   std::move(sink), platform::FramePipelineOptions{pacing, kQueuedFrames, "video encoder"}, log),
               platform::FrameSchedule::AtRate(options.videoFps), fmt::format("video '{}'", options.video)};
    engine.System<engine::AudioSystem>().AddTap(output.get());
  }
  if (!options.framesDir.empty()) {
    auto sink = platform::OpenPngSink(options.framesDir, error);
    if (!sink) {
      *error += " Pass --frames with a folder that can be written.";
      return nullptr;
    }
    output->frames_ =
        Output{std::make_unique<platform::FramePipeline>(
                   std::move(sink), platform::FramePipelineOptions{pacing, kQueuedFrames, "picture writer"}, log),
               platform::FrameSchedule::Every(options.framesEvery), fmt::format("pictures in '{}'", options.framesDir)};
  }
  return output;
}

FrameOutput::FrameOutput(engine::Engine& engine, std::unique_ptr<engine::gfx::FrameRenderer> renderer)
    : engine_(engine),
      renderer_(std::move(renderer)),
      start_(engine.time().realtimeSinceStartup),
      lastFrame_(engine.time().frameCount) {}

FrameOutput::~FrameOutput() { Finish(); }

void FrameOutput::TakeMix(std::span<const float> mono) {
  if (video_ && !video_->pipeline->stopped()) video_->pipeline->PushAudio({mono.begin(), mono.end()});
}

void FrameOutput::AfterFrame() {
  const long frame = engine_.time().frameCount;
  if (finished_ || frame == lastFrame_) return;
  lastFrame_ = frame;
  const double seconds = engine_.time().realtimeSinceStartup - start_;
  std::vector<Taken> taken;
  for (auto* output : {&video_, &frames_}) {
    if (!*output || (*output)->pipeline->stopped()) continue;
    if (auto slot = (*output)->schedule.Take(frame, seconds)) taken.push_back({&**output, *slot});
  }
  if (taken.empty() || readFailed_) return;
  if (onFrameTaken) onFrameTaken(taken.front().slot, seconds);
  // The device converts a picture for the video alone to YUV; one the PNG
  // files take too comes back as RGBA, and the video converts it itself.
  const bool videoOnly =
      std::all_of(taken.begin(), taken.end(), [&](const Taken& t) { return video_ && t.output == &*video_; });
  const auto format = videoOnly ? engine::gfx::ReadFormat::Yuv420 : engine::gfx::ReadFormat::Rgba;
  // A new screen size ends the reads under way: the one pending goes out first.
  if (pending_ &&
      (engine_.screenWidth() != pending_->ticket.width || engine_.screenHeight() != pending_->ticket.height))
    Deliver();
  const bool drawn = renderer_->Render();
  if (!drawn && (pending_ || picture_) && (pending_ ? pending_->ticket.format : pictureFormat_) == format) {
    // The framebuffer still holds the last picture read: it goes out again.
    Deliver();
    if (picture_) Send(taken, frame);
    return;
  }
  // Drawn, or the picture there is wanted in the other format: it is read.
  auto ticket = renderer_->renderer().BeginRead(format);
  Deliver();
  if (!ticket) return ReadFailed();
  pending_ = Pending{*ticket, frame, std::move(taken)};
}

void FrameOutput::Send(const std::vector<Taken>& taken, long frame) {
  const bool rgba = pictureFormat_ == engine::gfx::ReadFormat::Rgba;
  const int stride = rgba ? pictureWidth_ * 4 : pictureWidth_;
  const auto format = rgba ? platform::PixelFormat::Rgba : platform::PixelFormat::Yuv420;
  for (const Taken& t : taken)
    (void)t.output->pipeline->Push({picture_, pictureWidth_, pictureHeight_, stride, frame, t.slot, format});
}

void FrameOutput::ReadFailed() {
  if (readFailed_) return;
  engine_.log().Error("The rendered frame cannot be read back; no more frames are written.");
  readFailed_ = true;
  pending_.reset();
}

void FrameOutput::Deliver() {
  if (!pending_) return;
  Pending p = std::move(*pending_);
  pending_.reset();
  const int width = p.ticket.width, height = p.ticket.height;
  const engine::gfx::ReadFormat format = p.ticket.format;
  const std::size_t stride = static_cast<std::size_t>(width) * (format == engine::gfx::ReadFormat::Rgba ? 4 : 1);
  // The picture before is kept no longer, so its buffer can take this one.
  if (picture_) pictureFrom_->Return(std::move(picture_));
  picture_.reset();
  pictureFrom_ = p.taken.front().output->pipeline.get();
  auto buffer = pictureFrom_->Buffer(engine::gfx::ReadBytes(format, width, height));
  if (!renderer_->renderer().EndRead(p.ticket, buffer->data(), width, height, stride)) return ReadFailed();
  // One picture for every output that takes it; the pipelines only read it.
  picture_ = std::move(buffer);
  pictureWidth_ = width;
  pictureHeight_ = height;
  pictureFormat_ = format;
  Send(p.taken, p.frame);
}

void FrameOutput::Finish() {
  if (finished_) return;
  finished_ = true;
  Deliver();
  picture_.reset();
  if (video_) engine_.System<engine::AudioSystem>().RemoveTap(this);
  for (auto* output : {&video_, &frames_}) {
    if (!*output) continue;
    const platform::FrameReport report = (*output)->pipeline->Finish();
    if (report.error.empty())
      engine_.log().Info(fmt::format("Rendered {} frames into the {}.", report.written, (*output)->what));
  }
}

}  // namespace app
