#pragma once
// The broadcast video on "AVProVideo": a playlist of locations played one
// after the other on `mediaPlayer`, driven by event words that act 1 s
// later, with a mute switch. Opening does not show anything: the video
// becomes visible and the chain advances only after "play".

#include <runtime/common/EventWord.h>
#include <runtime/widgets/VideoControls.h>

#include <string>
#include <vector>

namespace runtime {

class MediaPlayerView : public VideoControls {
  VSTUDIO_COMPONENT(MediaPlayerView)
 public:
  static void Bind(engine::Handlers<MediaPlayerView>& h);
  void Start() override;
  void Update() override;

  void PlayVide(const std::string& list);
  void VideoEventType(const std::string& word);
  void PlayVideButton();

  std::vector<std::string> _voide;
  int i = 0;
  bool isVoide = false;

 private:
  using EventHandler = void (MediaPlayerView::*)();
  static EventHandler HandlerOf(EventWord word);  // nullptr: the word does nothing here
};

}  // namespace runtime
