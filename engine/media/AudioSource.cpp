/*
 * Keeps one source's play state and position and mixes its clip into the output. Awake registers
 * it with the audio system, whose polling step calls Advance until OnDestroy removes it. The
 * control methods just set state and position; playback moves on in Advance.
 */
#include <engine/media/AudioSource.h>

#include <engine/core/Engine.h>
#include <engine/media/AudioSystem.h>
#include <engine/snapshot/SnapshotWriter.h>

#include <algorithm>

namespace engine {

void AudioSource::Bind(Handlers<AudioSource>& h) {
  h.Add("Play", &AudioSource::Play);
  h.Add("Stop", &AudioSource::Stop);
  h.Add("Pause", &AudioSource::Pause);
  h.Add("UnPause", &AudioSource::UnPause);
}

void AudioSource::Fields(FieldVisitor& f) {
  f("volume", volume);
  f("mute", mute);
}

void AudioSource::Awake() { engine().System<AudioSystem>().Add(this); }

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { engine().System<AudioSystem>().Remove(this); }

void AudioSource::WriteSnapshot(SnapshotWriter& w) const {
  if (clip_) {
    w.Field("clip", clip_->name());
    w.Field("length", clip_->length());
  } else {
    w.Key("clip");
    w.Null();
  }
  w.Field("state", state_ == State::Playing ? "playing" : state_ == State::Paused ? "paused" : "stopped");
  w.Field("time", time_);
  w.Field("volume", volume);
  w.Field("mute", mute);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  // Stopped before the swap, so that neither the playing state nor the old position carries over
  // to the new clip.
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::Play() {
  time_ = 0;
  // Only Play leads from Stopped to Playing, and it demands a playable clip. Level and Advance
  // rely on this when they use clip_ without a check.
  state_ = clip_ && clip_->playable() && isActiveAndEnabled() ? State::Playing : State::Stopped;
}

void AudioSource::Stop() {
  state_ = State::Stopped;
  time_ = 0;
}

void AudioSource::Pause() {
  if (state_ == State::Playing) state_ = State::Paused;
}

void AudioSource::UnPause() {
  if (state_ == State::Paused) state_ = State::Playing;
}

void AudioSource::SetTime(double seconds) {
  const double length = clip_ ? clip_->length() : 0;
  // The state stays as it is: a playing source set to its clip's end stops at the next Advance.
  time_ = std::clamp(seconds, 0.0, length);
}

float AudioSource::Level(double window) const {
  if (state_ != State::Playing) return 0;
  return clip_->Rms(time_ - window / 2, time_ + window / 2);
}

void AudioSource::Advance(double dt, float* out, std::size_t outFrames, int rate) {
  if (state_ != State::Playing) return;
  // A muted or silent source skips only the mixing; its time runs on below.
  if (out && outFrames > 0 && rate > 0 && !mute && volume > 0) {
    const float gain = std::min(volume, 1.0f);
    // The frame's output stretch stands for the frame's real time.
    const double step = dt / static_cast<double>(outFrames);
    // Added to what is there, so sources sound together. For a dt of 0.02 s and 441 output frames
    // the step is 1/22050 s.
    for (std::size_t k = 0; k < outFrames; ++k) out[k] += gain * clip_->MonoAt(time_ + step * static_cast<double>(k));
  }
  time_ += dt;
  // Stop also rewinds, so a source that has run out reports time 0, not the clip's length.
  if (time_ >= clip_->length()) Stop();
}

}  // namespace engine
