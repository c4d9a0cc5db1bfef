#pragma once
// Where a runtime's rendered frames go (--render FILE.mp4, --frames DIR): at
// the end of each frame, after its tick, the frames the schedules take are
// drawn from the engine's state and handed to encoders on threads of their
// own; the mp4 also takes the audio mix that --audio-out records. Only the
// frames that go out are drawn.
//
//   auto output = FrameOutput::Open(engine, FrameOutputOptions::Of(settings), pacing, &error);
//   engine.Tick(dt);
//   output->AfterFrame();    // once a frame; a second call for the same frame does nothing
//   output->Finish();        // or the destructor: the files are completed
//
// A frame is read back while the next one is drawn: it goes to the encoders
// at the next frame that is drawn, the last one at Finish, in order. A frame
// for the mp4 alone is converted to YUV 4:2:0 by the renderer's device and
// travels so (3 MB at 1080p instead of 8); one the PNG files take too comes
// back as RGBA for both. A frame
// the renderer did not draw again (nothing in it changed) is not read back:
// the picture before goes out again for it.
// Paced (frames back to back) never loses a frame: the encoder sets the pace.
// Realtime never holds the frame thread back: frames the encoder has no room
// for are dropped, said once and counted. A write that fails (a full disk)
// is logged once, the file keeps what came before, and that output stops;
// the runtime goes on.

#include <app/common/FlagParser.h>
#include <app/settings/Settings.h>

#include <engine/core/Engine.h>
#include <engine/gfx/FrameRenderer.h>
#include <engine/media/AudioSystem.h>
#include <platform/video/FramePipeline.h>
#include <platform/video/FrameSchedule.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace app {

struct FrameOutputOptions {
  std::string video;  // an mp4 file; empty: none
  int videoFps = 30;
  std::string framesDir;  // PNG files; empty: none
  int framesEvery = 1;
  int device = -1;  // the EGL device; -1: the first that works

  bool wanted() const { return !video.empty() || !framesDir.empty(); }
  static FrameOutputOptions Of(const Settings& settings);
};

// The frame output settings as flags of a command with a FlagParser (demo,
// replay), read as `vstudio run` reads them.
class FrameOutputFlags {
 public:
  static constexpr std::array<const char*, 5> kFlags = {"--render", "--render-fps", "--frames", "--frames-every",
                                                        "--render-device"};
  static bool TakesValue(std::string_view flag);

  explicit FrameOutputFlags(FlagParser& flags);  // adds them; `this` must outlive the parsing
  // The flags given, over the defaults; false with the sentence in *error.
  bool Read(FrameOutputOptions* options, std::string* error) const;

 private:
  std::array<std::string, kFlags.size()> given_;
};

class FrameOutput : public engine::AudioTap {
 public:
  // Opens the renderer and the outputs the options ask for. nullptr with one
  // sentence in *error: no EGL display or context (naming the packages that
  // give one), an output that cannot be written, a screen an mp4 cannot hold.
  static std::unique_ptr<FrameOutput> Open(engine::Engine& engine, const FrameOutputOptions& options,
                                           platform::FramePacing pacing, std::string* error);
  ~FrameOutput() override;
  FrameOutput(const FrameOutput&) = delete;
  FrameOutput& operator=(const FrameOutput&) = delete;

  void AfterFrame();  // frame thread, between ticks
  // Lets the encoders finish and completes the files; what was written is logged.
  void Finish();

  void TakeMix(std::span<const float> mono) override;

  engine::gfx::RenderStats renderStats() const { return renderer_->renderer().stats(); }

  // Told of each frame that goes out: its number in the output (the video's
  // picture when there is a video) and its time there.
  std::function<void(std::int64_t frame, double seconds)> onFrameTaken;

 private:
  struct Output {
    std::unique_ptr<platform::FramePipeline> pipeline;
    platform::FrameSchedule schedule;
    std::string what;  // "video 'x.mp4'", for the closing line
  };

  struct Taken {
    Output* output;
    std::int64_t slot;
  };
  // A frame drawn whose pixels are still on their way back.
  struct Pending {
    engine::gfx::ReadTicket ticket;
    long frame = 0;
    std::vector<Taken> taken;
  };

  FrameOutput(engine::Engine& engine, std::unique_ptr<engine::gfx::FrameRenderer> renderer);
  void Deliver();                                          // the pending frame, if any, to its outputs
  void Send(const std::vector<Taken>& taken, long frame);  // the last picture, to each output
  void ReadFailed();

  engine::Engine& engine_;
  std::unique_ptr<engine::gfx::FrameRenderer> renderer_;
  std::optional<Output> video_;
  std::optional<Output> frames_;
  std::optional<Pending> pending_;
  // The last picture delivered, and the pipeline its buffer came from.
  std::shared_ptr<const std::vector<std::uint8_t>> picture_;
  platform::FramePipeline* pictureFrom_ = nullptr;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  engine::gfx::ReadFormat pictureFormat_ = engine::gfx::ReadFormat::Rgba;
  double start_ = 0;    // the runtime clock when the outputs opened
  long lastFrame_ = 0;  // the last frame AfterFrame saw
  bool readFailed_ = false;
  bool finished_ = false;
};

}  // namespace app
