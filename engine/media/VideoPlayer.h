#pragma once
// Plays a video file or web stream on a raw image (its surface). The
// location is an absolute path or an http(s) URL; demuxing and decoding run
// on a worker thread (VideoWorker), so a slow server or decoder never holds
// up a frame. The playback clock follows real time, times the playback rate,
// and stands still while the player is disabled or its object inactive, and
// while the decoder has no picture ready yet. A location that cannot be
// opened, a stream that fails or a format that cannot be decoded ends in the
// Failed state with one error line; it never leaves the player waiting.
//
// Every open, finish and error goes through VideoSystem::Report, the one
// place where they can be watched, and enters the frame through the engine's
// completions as work of kind "video": a session recording notes each with
// its frame, and in a replay they come from the recording instead of from
// the media, which is not opened. While the audio system records, the
// video's sound joins the recording unless it is muted.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/media/AudioSystem.h>
#include <engine/media/VideoCompletion.h>
#include <engine/snapshot/SnapshotSource.h>
#include <engine/ui/Texture.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class RawImage;
class VideoWorker;

class VideoPlayer : public Component, public SnapshotSource, public AudioFeed {
  VSTUDIO_COMPONENT(VideoPlayer)
 public:
  const char* SnapshotGroup() const override { return "video"; }
  void WriteSnapshot(SnapshotWriter& w) const override;  // location, state, clock, picture
  enum class State { Idle, Opening, Ready, Failed };

  VideoPlayer();
  ~VideoPlayer() override;
  static void Bind(Handlers<VideoPlayer>& h);
  void Fields(FieldVisitor& f) override;
  void Awake() override;
  void OnDestroy() override;

  // Starts opening `location`; the previous video, its picture and its
  // finished state are gone at once. False (and Failed, reported) when the
  // location is neither an absolute path nor an http(s) URL.
  bool OpenMedia(const std::string& location, bool autoPlay);
  void Play();
  void Pause();
  void Rewind();                                 // back to the start; clears the finished state
  bool IsFinished() const { return finished_; }  // the end was reached (never while looping)
  void SetPlaybackRate(float rate);              // 0 holds the picture, 1 plays; negative counts as 0
  float playbackRate() const { return rate_; }
  void SetMuted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }

  State state() const { return state_; }
  bool isPlaying() const { return playing_ && !finished_; }
  const std::string& location() const { return location_; }
  const std::string& error() const { return error_; }  // why it failed
  double duration() const { return duration_; }        // seconds; known once Ready
  double position() const { return position_; }        // seconds of the playback clock
  int width() const { return width_; }
  int height() const { return height_; }
  std::shared_ptr<Texture2D> currentTexture() const { return picture_; }  // nullptr before the first picture
  double pictureSeconds() const { return pictureSeconds_; }               // time of the picture shown

  bool loop = false;            // start again at the end instead of finishing
  float ioTimeoutSeconds = 10;  // a web read that moves nothing this long fails
  RawImage* surface = nullptr;  // shows the picture; the raw image on this object when unset

  // Called by VideoSystem once a frame, in the I/O step.
  void Step(double realDeltaSeconds);
  // The stretch the clock is about to play, while it plays and is heard.
  void MixAudio(double dt, float* out, std::size_t frames, int rate) override;

  static constexpr char kCompletionKind[] = "video";

 private:
  void Arrived(const VideoCompletion& completion);
  void TakeOpened(const VideoOpened& opened);
  void StepFromRecording(double realDeltaSeconds);
  void Fail(std::string reason);
  void Show(std::shared_ptr<Texture2D> picture, double seconds);
  void Retire();

  std::unique_ptr<VideoWorker> worker_;
  std::uint64_t ticket_ = 0;  // this video's number among the engine's completions
  State state_ = State::Idle;
  std::string location_;
  std::string error_;
  bool playing_ = false;
  bool finished_ = false;
  bool muted_ = false;
  float rate_ = 1;
  double position_ = 0;
  double duration_ = 0;
  double frameSeconds_ = 0;
  double pictureSeconds_ = -1;
  int width_ = 0, height_ = 0;
  std::shared_ptr<Texture2D> picture_;
};

}  // namespace engine
