/*
 * Drives one video on the frame thread: OpenMedia starts a worker, and Step reads its status each
 * frame, moves the clock and shows the picture that is due. In a replay no worker exists;
 * StepFromRecording takes the open, finish and error from the recorded completions, and only the
 * clock moves. Both paths update the player's state before they report to VideoSystem, so a
 * listener sees the new state.
 */
#include <engine/media/VideoPlayer.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/media/VideoCompletion.h>
#include <engine/media/VideoSystem.h>
#include <engine/media/VideoWorker.h>
#include <engine/snapshot/SnapshotWriter.h>
#include <engine/ui/Ui.h>
#include <platform/video/VideoDecoder.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine {

namespace {
// Summed frame times round; a picture or an end that is due by a hair is due.
constexpr double kEpsilon = 1e-6;
}  // namespace

// Constructor and destructor are defined here because the unique_ptr needs VideoWorker as a
// complete type, and the header only declares it.
VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::Bind(Handlers<VideoPlayer>& h) {
  h.Add("Play", &VideoPlayer::Play);
  h.Add("Pause", &VideoPlayer::Pause);
  h.Add("Rewind", &VideoPlayer::Rewind);
}

void VideoPlayer::Fields(FieldVisitor& f) {
  f("loop", loop);
  f("muted", muted_);
  f("ioTimeoutSeconds", ioTimeoutSeconds);
  f.Ref("surface", surface);
}

void VideoPlayer::Awake() {
  if (!surface) surface = GetComponent<RawImage>();
  engine().System<VideoSystem>().Add(this);
  engine().System<AudioSystem>().AddFeed(this);
}

void VideoPlayer::OnDestroy() {
  Retire();
  engine().System<VideoSystem>().Remove(this);
  engine().System<AudioSystem>().RemoveFeed(this);
}

void VideoPlayer::MixAudio(double dt, float* out, std::size_t frames, int /*rate*/) {
  // This only reads position_; Step is what moves it. At rate 2 a frame of 0.02 s covers 0.04 s of
  // stream time in the same number of output samples, so the sound speeds up with the picture.
  if (!worker_ || state_ != State::Ready || muted_ || !playing_ || finished_ || rate_ <= 0) return;
  if (!enabled() || !gameObject().activeInHierarchy()) return;
  worker_->MixAudio(position_, dt * rate_, out, frames);
}

void VideoPlayer::Retire() {
  if (!worker_) return;
  // Cancelling first lets the thread wind down while VideoSystem holds the worker. After the move
  // worker_ is null, which Step, Rewind and MixAudio test for.
  worker_->Cancel();
  engine().System<VideoSystem>().Retire(std::move(worker_));
}

bool VideoPlayer::OpenMedia(const std::string& location, bool autoPlay) {
  // Everything of the previous video is reset before the location is checked, so a refused
  // location leaves no old picture, clock or size behind.
  Retire();
  location_ = location;
  error_.clear();
  finished_ = false;
  playing_ = autoPlay;
  position_ = 0;
  duration_ = 0;
  frameSeconds_ = 0;
  width_ = height_ = 0;
  Show(nullptr, -1);
  if (platform::ClassifyVideoLocation(location) == platform::VideoLocation::Refused) {
    state_ = State::Opening;  // so that Fail reports it as this video's end
    Fail("is neither an absolute path nor an http(s) URL; it is not opened");
    return false;
  }
  state_ = State::Opening;
  // The ticket is drawn before the replay test, so a live run and its replay both draw one for
  // this open.
  ticket_ = engine().completions().Open(kCompletionKind);
  // A replay's open, finish and error come from its recording; no media is read.
  if (engine().completions().replaying()) return true;
  // A timeout that is NaN, infinite, zero or negative becomes 10 s; 2.5 is passed on as 2500 ms.
  const double timeout = std::isfinite(ioTimeoutSeconds) && ioTimeoutSeconds > 0 ? ioTimeoutSeconds : 10.0;
  // Sound is decoded only while there is a recording to hear it.
  const int audioRate = engine().System<AudioSystem>().recording() ? AudioSystem::kRecordRate : 0;
  worker_ = std::make_unique<VideoWorker>(location, static_cast<long>(timeout * 1000), audioRate);
  return true;
}

// The worker's open, finish and error reach the frame through the engine's
// completions, so a session recording notes the frame of each.
void VideoPlayer::Arrived(const VideoCompletion& completion) {
  (void)engine().completions().Next(kCompletionKind, ticket_,
                                    [&] { return std::optional<std::string>(CompletionText(completion)); });
}

void VideoPlayer::TakeOpened(const VideoOpened& opened) {
  state_ = State::Ready;
  duration_ = opened.duration;
  frameSeconds_ = opened.frameSeconds;
  width_ = opened.width;
  height_ = opened.height;
}

void VideoPlayer::StepFromRecording(double dt) {
  // Runs until Next has nothing more, so an open and a finish that arrive in the same frame are
  // both applied, in order.
  while (auto text = engine().completions().Next(kCompletionKind, ticket_, {})) {
    const std::optional<VideoCompletion> completion = ParseVideoCompletion(*text);
    if (!completion) continue;
    if (const auto* failed = std::get_if<VideoFailed>(&*completion)) return Fail(failed->reason);
    if (const auto* opened = std::get_if<VideoOpened>(&*completion)) {
      TakeOpened(*opened);
      engine().System<VideoSystem>().Report({this, VideoEvent::Opened, location_, {}});
    } else {
      finished_ = true;
      // A finish carries no time of its own, so the clock is set to the duration that came with
      // the open.
      position_ = duration_;
      engine().System<VideoSystem>().Report({this, VideoEvent::Finished, location_, {}});
    }
  }
  if (state_ == State::Ready && playing_ && !finished_ && enabled() && gameObject().activeInHierarchy())
    position_ += dt * rate_;
}

void VideoPlayer::Play() { playing_ = true; }

void VideoPlayer::Pause() { playing_ = false; }

void VideoPlayer::Rewind() {
  // playing_ is left alone, so a paused player stays paused. The old picture stays on the surface
  // until the first one has been decoded again.
  finished_ = false;
  position_ = 0;
  if (worker_ && state_ == State::Ready) worker_->Rewind();
}

// NaN and infinity also count as 0; either would otherwise spoil position_ for good, since the
// rate is multiplied into every clock step.
void VideoPlayer::SetPlaybackRate(float rate) { rate_ = std::isfinite(rate) && rate > 0 ? rate : 0; }

void VideoPlayer::Fail(std::string reason) {
  // Step returns at once in this state, so a failure is reported once and the player stays put
  // until the next OpenMedia.
  state_ = State::Failed;
  playing_ = false;
  error_ = std::move(reason);
  LogError("The video '" + location_ + "' " + error_ + ".");
  engine().System<VideoSystem>().Report({this, VideoEvent::Error, location_, error_});
}

void VideoPlayer::Show(std::shared_ptr<Texture2D> picture, double seconds) {
  // The picture's time is kept with it because Step works out the end of the video from the last
  // one shown.
  picture_ = std::move(picture);
  pictureSeconds_ = seconds;
  if (surface) surface->texture = picture_;
}

void VideoPlayer::Step(double dt) {
  if (state_ == State::Failed) return;
  if (engine().completions().replaying()) {
    // Idle means no OpenMedia has drawn a ticket yet, so there is nothing to ask the recording
    // for.
    if (state_ != State::Idle) StepFromRecording(dt);
    return;
  }
  if (!worker_) return;
  const VideoWorker::Status status = worker_->status();
  if (status.phase == VideoWorker::Phase::Failed) {
    // Both the old state and the status copy are needed after Retire has given the worker away:
    // they decide the wording of the reason.
    const bool opening = state_ == State::Opening;
    Retire();
    VideoFailed failed{opening ? status.error : "failed while playing: " + status.error};
    // Must come before the next line, which moves the reason out.
    Arrived(failed);
    return Fail(std::move(failed.reason));
  }
  if (state_ == State::Opening) {
    if (status.phase != VideoWorker::Phase::Ready) return;
    const VideoOpened opened{status.duration, status.frameSeconds, status.width, status.height};
    TakeOpened(opened);
    Arrived(opened);
    engine().System<VideoSystem>().Report({this, VideoEvent::Opened, location_, {}});
  }
  if (!enabled() || !gameObject().activeInHierarchy()) return;

  // While the decoder has nothing ready the clock waits, as a player does
  // while it buffers, instead of running ahead of the pictures.
  const bool buffering = status.queued == 0 && !status.atEnd;
  // An empty queue at the end of the stream is not buffering: the clock has to run on so the last
  // picture gets its full time.
  if (playing_ && !finished_ && !buffering) position_ += dt * rate_;
  // Also runs while paused, so a video opened without autoPlay still shows its picture at time 0.
  if (auto picture = worker_->TakeDue(position_ + kEpsilon)) {
    auto texture = std::make_shared<Texture2D>();
    texture->width = picture->width;
    texture->height = picture->height;
    texture->rgba = std::move(picture->rgba);
    Show(std::move(texture), picture->seconds);
  }

  // The queue length is read again because TakeDue may just have emptied it; the video cannot end
  // while pictures are waiting.
  if (!playing_ || finished_ || !status.atEnd || worker_->status().queued != 0) return;
  // Covers a stream that gives no duration: with duration 0, a last picture at 9.96 s and 0.04 s
  // per picture, the end is 10 s.
  const double end = std::max(duration_, pictureSeconds_ + frameSeconds_);
  if (position_ + kEpsilon < end) return;
  if (loop) {
    Rewind();
    return;
  }
  finished_ = true;
  position_ = end;
  Arrived(VideoFinished{});
  engine().System<VideoSystem>().Report({this, VideoEvent::Finished, location_, {}});
}

void VideoPlayer::WriteSnapshot(SnapshotWriter& w) const {
  // Indexed by the value of State, so the order here must match the enum.
  static constexpr const char* kStates[] = {"idle", "opening", "ready", "failed"};
  w.Field("location", location_);
  w.Field("state", kStates[static_cast<int>(state_)]);
  w.Field("playing", isPlaying());
  w.Field("finished", finished_);
  w.Field("position", position_);
  w.Field("duration", duration_);
  w.Field("playbackRate", rate_);
  w.Field("muted", muted_);
  w.Field("loop", loop);
  if (!error_.empty()) w.Field("error", error_);
  // Each decoded picture is a texture of its own, so its id tells pictures apart.
  w.Texture("picture", picture_);
}

}  // namespace engine
