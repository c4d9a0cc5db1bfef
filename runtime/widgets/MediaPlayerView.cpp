#include <runtime/widgets/MediaPlayerView.h>

#include <runtime/common/Messages.h>
#include <runtime/widgets/CommaList.h>

#include <engine/core/GameObject.h>

#include <string_view>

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
  if (HasPlayer()) mediaPlayer->OpenMedia(_voide[0], true);
}

void MediaPlayerView::Update() {
  if (!isVoide || !mediaPlayer || i >= static_cast<int>(_voide.size())) return;
  // A video that cannot be played counts as finished (its error line is
  // the player's), so the chain goes on instead of waiting for it forever.
  if (!mediaPlayer->IsFinished() && mediaPlayer->state() != engine::VideoPlayer::State::Failed) return;
  isVoide = false;
  Log("第" + std::to_string(i) + "段视频播放结束了");
  ++i;
  if (i == static_cast<int>(_voide.size())) {
    Log("所有视频播放结束了");
    return;
  }
  mediaPlayer->OpenMedia(_voide[static_cast<std::size_t>(i)], true);
  PlayVideButton();
}

void MediaPlayerView::VideoEventType(const std::string& word) {
  struct Word {
    std::string_view word;
    void (MediaPlayerView::*handler)();
  };
  static constexpr Word kWords[] = {{"play", &MediaPlayerView::PlayVideButton},
                                    {"suspend", &MediaPlayerView::PauseVideButton},
                                    {"continue", &MediaPlayerView::ContinueVideButton},
                                    {"hidden", &MediaPlayerView::HiddenVideoButton},
                                    {"show", &MediaPlayerView::ShowVideoButton},
                                    {"stop", &MediaPlayerView::EndVideButton}};
  for (const Word& w : kWords)
    if (word == w.word) Invoke(w.handler, kEventDelay);
}

void MediaPlayerView::PlayVideButton() {
  if (!HasPlayer()) return;
  mediaPlayer->Play();
  gameObject().SetActive(true);
  mediaPlayer->SetEnabled(true);
  isVoide = true;
}

}  // namespace runtime
