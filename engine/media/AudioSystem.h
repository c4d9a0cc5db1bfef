#pragma once
// Advances every audio source once a frame, in the polling step, on real
// time. While a recording file or a tap takes it, what the sources play is
// mixed, one mono stretch per frame on the runtime clock, silence included,
// so the sound lines up with the frames that made it. The file and the taps
// share one mix and one clock, which starts when the first of them does.

#include <engine/core/Engine.h>
#include <platform/audio/WavWriter.h>

#include <span>
#include <string>
#include <vector>

namespace engine {

class AudioSource;

// Sound that does not come from an audio source (a video's track) and joins
// the recording all the same.
class AudioFeed {
 public:
  virtual ~AudioFeed() = default;
  // Adds what sounds in this frame's `dt` of real time into out[0..frames),
  // mono at `rate` frames per second. Called only while recording.
  virtual void MixAudio(double dt, float* out, std::size_t frames, int rate) = 0;
};

// Takes the mix as it is made (the rendered video's sound track).
class AudioTap {
 public:
  virtual ~AudioTap() = default;
  // This frame's stretch of the mix, mono at AudioSystem::kRecordRate, in
  // the polling step; the first is that of the frame after AddTap.
  virtual void TakeMix(std::span<const float> mono) = 0;
};

class AudioSystem : public FrameSystem {
 public:
  static constexpr int kRecordRate = 22050;

  explicit AudioSystem(Engine& engine) : engine_(engine) {}

  static void Install(Engine& engine);

  // Records from the next frame on into a 16-bit mono WAV file (created or
  // replaced); false with a sentence in *error.
  bool RecordTo(const std::string& path, std::string* error);
  void StopRecording();  // completes the file; also when the engine goes
  bool recording() const { return writer_.isOpen(); }
  void AddTap(AudioTap* tap);  // the tap outlives its membership
  void RemoveTap(AudioTap* tap);

  void Add(AudioSource* source);
  void Remove(AudioSource* source);
  void AddFeed(AudioFeed* feed);
  void RemoveFeed(AudioFeed* feed);
  void Poll() override;

 private:
  Engine& engine_;
  std::vector<AudioSource*> sources_;  // awake, not yet destroyed
  bool mixing() const { return writer_.isOpen() || !taps_.empty(); }
  void StartClock();

  std::vector<AudioFeed*> feeds_;
  std::vector<AudioTap*> taps_;
  platform::WavFileWriter writer_;
  std::string path_;
  double recordStart_ = 0;       // runtime clock when mixing began
  std::uint64_t framesOut_ = 0;  // output frames written so far
  std::vector<float> mix_;
};

}  // namespace engine
