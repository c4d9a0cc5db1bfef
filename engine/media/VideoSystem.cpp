/*
 * Steps the registered players each frame, hands their notices to the listeners and keeps retired
 * workers until their threads have ended. The player list and the listener list are copied before
 * they are walked, because a callback may change either.
 */
#include <engine/media/VideoSystem.h>

#include <engine/media/VideoPlayer.h>
#include <engine/media/VideoWorker.h>

#include <algorithm>

namespace engine {

VideoSystem::VideoSystem(Engine& engine) : engine_(engine) {}
VideoSystem::~VideoSystem() = default;  // retired workers join here

void VideoSystem::Install(Engine& engine) { engine.AddSystem(std::make_shared<VideoSystem>(engine)); }

void VideoSystem::Add(VideoPlayer* player) {
  if (std::find(players_.begin(), players_.end(), player) == players_.end()) players_.push_back(player);
}

void VideoSystem::Remove(VideoPlayer* player) {
  players_.erase(std::remove(players_.begin(), players_.end(), player), players_.end());
}

void VideoSystem::Poll() {
  const double dt = engine_.time().unscaledDeltaTime;
  // A listener may open, close or destroy players; step a copy.
  const std::vector<VideoPlayer*> players = players_;
  // A player removed during this loop is still in the copy and may be destroyed, so each pointer
  // is looked up in the live list before use.
  for (VideoPlayer* p : players)
    if (std::find(players_.begin(), players_.end(), p) != players_.end()) p->Step(dt);
  // Erasing a worker joins its thread; waiting for Ended keeps that join from holding up the
  // frame.
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(), [](const auto& w) { return w->Ended(); }),
                 retired_.end());
}

int VideoSystem::AddListener(Listener listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void VideoSystem::RemoveListener(int id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [&](const auto& l) { return l.first == id; }),
                   listeners_.end());
}

void VideoSystem::Report(const VideoNotice& notice) {
  // A listener removed during this call still gets this notice; one added gets the next.
  const auto listeners = listeners_;
  for (const auto& l : listeners) l.second(notice);
}

void VideoSystem::Retire(std::unique_ptr<VideoWorker> worker) {
  if (worker) retired_.push_back(std::move(worker));
}

void VideoSystem::WaitForWork(long timeoutMs) { WaitForVideoWork(timeoutMs); }

}  // namespace engine
