/*
 * Plays a list of videos as a chain. PlayVide stores the list and opens its first entry,
 * PlayVideButton starts and shows the open video, and Update moves on when that video ends. The
 * index i names the open entry. isVoide arms the chain: PlayVideButton sets it, and Update clears
 * it before each advance.
 */
#include <runtime/widgets/MediaPlayerView.h>

#include <runtime/common/EventWord.h>
#include <runtime/common/Messages.h>
#include <runtime/widgets/CommaList.h>

#include <engine/core/GameObject.h>

namespace runtime {

void MediaPlayerView::Bind(engine::Handlers<MediaPlayerView>& h) {
  h.Add(kPlayVide, &MediaPlayerView::PlayVide);
  h.Add(kVideoEventType, &MediaPlayerView::VideoEventType);
  h.Add("PlayVideButton", &MediaPlayerView::PlayVideButton);
  BindControls(h);
}

void MediaPlayerView::Start() {
  if (HasPlayer()) mediaPlayer->SetEnabled(false);
}

void MediaPlayerView::PlayVide(const std::string& list) {
  _voide = SplitAtCommas(list);
  Log(std::to_string(_voide.size()));
  i = 0;
  // SplitAtCommas returns at least one piece, so index 0 exists. isVoide is left as it was, so a
  // list that comes during playback keeps the chain armed.
  if (HasPlayer()) mediaPlayer->OpenMedia(_voide[0], true);
}

void MediaPlayerView::Update() {
  // After the last video i equals the list size, so a later "play" sets isVoide but the chain
  // stays idle until PlayVide resets i.
  if (!isVoide || !mediaPlayer || i >= static_cast<int>(_voide.size())) return;
  // A video that cannot be played counts as finished (its error line is
  // the player's), so the chain goes on instead of waiting for it forever.
  if (!mediaPlayer->IsFinished() && mediaPlayer->state() != engine::VideoPlayer::State::Failed) return;
  // Cleared first so that one ending is handled once; PlayVideButton below arms the chain again
  // for the next video.
  isVoide = false;
  Log("第" + std::to_string(i) + "段视频播放结束了");
  // With three videos i goes 0, 1, 2 and then 3, which equals the size and ends the chain. The log
  // line above counts from 0.
  ++i;
  if (i == static_cast<int>(_voide.size())) {
    Log("所有视频播放结束了");
    return;
  }
  mediaPlayer->OpenMedia(_voide[static_cast<std::size_t>(i)], true);
  PlayVideButton();
}

void MediaPlayerView::VideoEventType(const std::string& word) {
  // A word without a handler gives nullptr, and then nothing is scheduled.
  if (auto handler = HandlerOf(ParseEventWord(word))) Invoke(handler, kEventDelay);
}

MediaPlayerView::EventHandler MediaPlayerView::HandlerOf(EventWord word) {
  switch (word) {
    case EventWord::Play: return &MediaPlayerView::PlayVideButton;
    case EventWord::Suspend: return &MediaPlayerView::PauseVideButton;
    case EventWord::Continue: return &MediaPlayerView::ContinueVideButton;
    case EventWord::Hidden: return &MediaPlayerView::HiddenVideoButton;
    case EventWord::Show: return &MediaPlayerView::ShowVideoButton;
    case EventWord::Stop: return &MediaPlayerView::EndVideButton;
    case EventWord::Other: break;
  }
  return nullptr;
}

// Serves both the "play" word and the advance in Update, so each newly opened video is started,
// shown and armed in the same way.
void MediaPlayerView::PlayVideButton() {
  if (!HasPlayer()) return;
  mediaPlayer->Play();
  gameObject().SetActive(true);
  mediaPlayer->SetEnabled(true);
  isVoide = true;
}

}  // namespace runtime
