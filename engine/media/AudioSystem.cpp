/*
 * Drives all registered sources once per frame and, while a file or tap is taking sound, collects
 * them into one mono mix. Poll derives the length of each stretch from the clock, lets sources and
 * then feeds add to it, and hands the finished mix to the taps and the file. Sources, feeds and
 * taps are held as plain pointers, so each must be removed before it is destroyed.
 */
#include <engine/media/AudioSystem.h>

#include <engine/media/AudioSource.h>

#include <algorithm>
#include <cmath>

namespace engine {

void AudioSystem::Install(Engine& engine) { engine.AddSystem(std::make_shared<AudioSystem>(engine)); }

// The clock check looks at the taps and not at mixing(), which is already true once the file is
// open.
bool AudioSystem::RecordTo(const std::string& path, std::string* error) {
  if (!writer_.Open(path, kRecordRate, 1, error)) return false;
  path_ = path;
  // A running tap keeps its clock; the file joins it.
  if (taps_.empty()) StartClock();
  return true;
}

void AudioSystem::StartClock() {
  recordStart_ = engine_.time().realtimeSinceStartup;
  framesOut_ = 0;
}

void AudioSystem::AddTap(AudioTap* tap) {
  if (std::find(taps_.begin(), taps_.end(), tap) != taps_.end()) return;
  // Must come before the tap is added, since mixing() is true from then on and the clock would not
  // start.
  if (!mixing()) StartClock();
  taps_.push_back(tap);
}

void AudioSystem::RemoveTap(AudioTap* tap) { taps_.erase(std::remove(taps_.begin(), taps_.end(), tap), taps_.end()); }

void AudioSystem::StopRecording() { writer_.Close(); }

void AudioSystem::Add(AudioSource* source) {
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void AudioSystem::Remove(AudioSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void AudioSystem::AddFeed(AudioFeed* feed) {
  if (std::find(feeds_.begin(), feeds_.end(), feed) == feeds_.end()) feeds_.push_back(feed);
}

void AudioSystem::RemoveFeed(AudioFeed* feed) {
  feeds_.erase(std::remove(feeds_.begin(), feeds_.end(), feed), feeds_.end());
}

void AudioSystem::Poll() {
  const double dt = engine_.time().unscaledDeltaTime;
  // Stays 0 while nobody takes the mix; the sources then advance without output, and feeds are not
  // called.
  std::size_t frames = 0;
  if (mixing()) {
    // Rounded on the clock, not per frame, so frame stretches add up exactly.
    const double elapsed = engine_.time().realtimeSinceStartup - recordStart_;
    // With frames of 0.016 s the targets are 353, 706 and 1058, so the stretches are 353, 353 and
    // 352 long and no rounding error builds up.
    const auto target = static_cast<std::uint64_t>(std::llround(std::max(0.0, elapsed) * kRecordRate));
    // The comparison keeps the unsigned subtraction from wrapping when the target is not ahead.
    frames = target > framesOut_ ? static_cast<std::size_t>(target - framesOut_) : 0;
    mix_.assign(frames, 0.0f);
  }
  // By index: a source's end may not add or remove sources, but be safe.
  for (std::size_t i = 0; i < sources_.size(); ++i)
    sources_[i]->Advance(dt, frames ? mix_.data() : nullptr, frames, kRecordRate);
  if (frames == 0) return;
  for (AudioFeed* feed : feeds_) feed->MixAudio(dt, mix_.data(), frames, kRecordRate);
  framesOut_ += frames;
  for (AudioTap* tap : taps_) tap->TakeMix(mix_);
  // A failed write ends only the file; the taps go on getting the mix.
  if (writer_.isOpen() && !writer_.Append(mix_)) {
    engine_.log().Error("The audio recording '" + path_ + "' cannot be written any more; it ends here.");
    writer_.Close();
  }
}

}  // namespace engine
