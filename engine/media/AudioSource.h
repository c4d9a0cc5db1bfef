#pragma once
// Plays one AudioClip once. The audio system advances every source in the
// polling step of each frame by the real frame time, so a time scale of 0
// does not stop it and every component sees the same state in a frame: a
// source started in frame N moves on from frame N + 1, and turns not
// playing in the polling step of the frame in which its clip ran out.
// Nothing is heard unless the audio system records to a file.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/media/AudioClip.h>
#include <engine/snapshot/SnapshotSource.h>

#include <memory>

namespace engine {

class AudioSource : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT(AudioSource)
 public:
  static void Bind(Handlers<AudioSource>& h);
  void Fields(FieldVisitor& f) override;
  void Awake() override;
  void OnDisable() override;  // stops, as a disabled player falls silent
  void OnDestroy() override;
  const char* SnapshotGroup() const override { return "audio"; }
  void WriteSnapshot(SnapshotWriter& w) const override;  // clip, state, time, length, volume, mute

  // A new clip stops what was playing.
  void SetClip(std::shared_ptr<AudioClip> clip);
  const std::shared_ptr<AudioClip>& clip() const { return clip_; }

  void Play();     // from the start; a clip without samples (or none) is not playing at once
  void Stop();     // back to the start
  void Pause();    // keeps the position
  void UnPause();  // goes on from the kept position

  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  double time() const { return time_; }  // seconds into the clip
  // How loud the clip sounds at the play position: the RMS of its samples
  // over `window` seconds centred on it; 0 unless playing. Volume and mute
  // are the listener's and do not count.
  float Level(double window) const;
  void SetTime(double seconds);

  float volume = 1;  // 0 to 1
  bool mute = false;

  // The audio system's step: the clip's stretch [time, time + dt) as it
  // sounds, written into `out` (mono, `rate` frames per second) when given.
  void Advance(double dt, float* out, std::size_t outFrames, int rate);

 private:
  enum class State { Stopped, Playing, Paused };
  std::shared_ptr<AudioClip> clip_;
  State state_ = State::Stopped;
  double time_ = 0;
};

}  // namespace engine
