#pragma once
// Steps every video player once a frame, in the I/O step (a disabled player
// still learns that its video opened or failed), and is the one place the
// players' events pass: opened, finished, error. Workers of players that
// opened another video or went away are kept here until their threads end.

#include <engine/core/Engine.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class VideoPlayer;
class VideoWorker;

enum class VideoEvent { Opened, Finished, Error };

struct VideoNotice {
  VideoPlayer* player = nullptr;
  VideoEvent event = VideoEvent::Opened;
  std::string location;
  std::string detail;  // the reason of an error
};

class VideoSystem : public FrameSystem {
 public:
  explicit VideoSystem(Engine& engine);
  ~VideoSystem() override;

  static void Install(Engine& engine);

  void Add(VideoPlayer* player);
  void Remove(VideoPlayer* player);
  void Poll() override;
  // A playing video always has pictures to decode ahead, so video work never
  // counts as busy; waiting gives the decoders their time.
  void WaitForWork(long timeoutMs) override;

  using Listener = std::function<void(const VideoNotice&)>;
  int AddListener(Listener listener);  // returns an id for RemoveListener
  void RemoveListener(int id);
  void Report(const VideoNotice& notice);

  // Takes a worker that is no longer wanted; it is cancelled and joined once
  // its thread has returned, so no frame waits for it.
  void Retire(std::unique_ptr<VideoWorker> worker);
  std::size_t retiring() const { return retired_.size(); }

 private:
  Engine& engine_;
  std::vector<VideoPlayer*> players_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextListener_ = 1;
  std::vector<std::unique_ptr<VideoWorker>> retired_;
};

}  // namespace engine
