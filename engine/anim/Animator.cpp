/*
 * Keeps one current state and a clock per layer, and moves the clocks forward on each animation
 * step. Awake fills the layers and registers the animator with AnimatorSystem, which then calls
 * Advance once a frame until OnDestroy removes it. Play and SetClip change what Advance reads
 * next: the layer's state, and the clip that sets its length and receives the pose.
 */
#include <engine/anim/Animator.h>

#include <engine/anim/AnimatorSystem.h>
#include <engine/core/Engine.h>
#include <engine/snapshot/SnapshotWriter.h>

#include <algorithm>
#include <cmath>

namespace engine {

void Animator::Fields(FieldVisitor& f) {
  f("speed", speed);
  f("states", states);
  f("stateLength", stateLength);
  f("layerCount", layerCount);
}

// Also called by Play and SetClip, so it must leave running layers alone: only a layer without a
// state enters the first one. A layerCount of 0 or less still gives one layer, and a lowered count
// drops the last layers.
void Animator::EnsureLayers() {
  const auto count = static_cast<std::size_t>(std::max(layerCount, 1));
  if (layers_.size() != count) layers_.resize(count);
  for (auto& l : layers_)
    if (l.state.empty() && !states.empty()) l.state = states.front();
}

void Animator::Awake() {
  EnsureLayers();
  engine().System<AnimatorSystem>().Add(this);
}

void Animator::OnDestroy() { engine().System<AnimatorSystem>().Remove(this); }

bool Animator::HasState(const std::string& state) const {
  return std::find(states.begin(), states.end(), state) != states.end();
}

bool Animator::Play(const std::string& state, int layer, float normalizedTime) {
  EnsureLayers();
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) {
    LogError("Animator on '" + gameObject().name() + "' has no layer " + std::to_string(layer) + "; it has " +
             std::to_string(layers_.size()) + ".");
    return false;
  }
  if (!HasState(state)) {
    LogError("Animator on '" + gameObject().name() + "' has no state '" + state +
             "'; add it to the animator's \"states\".");
    return false;
  }
  // Replaces state and time together, so playing the current state again restarts it.
  layers_[static_cast<std::size_t>(layer)] = {state, normalizedTime};
  return true;
}

const std::string& Animator::currentState(int layer) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string kNone;
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return kNone;
  return layers_[static_cast<std::size_t>(layer)].state;
}

float Animator::normalizedTime(int layer) const {
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return 0;
  return static_cast<float>(layers_[static_cast<std::size_t>(layer)].time);
}

void Animator::SetClip(const std::string& state, std::shared_ptr<AnimationClip> clip) {
  auto it = std::find_if(clips_.begin(), clips_.end(), [&](auto& c) { return c.first == state; });
  // Unbinding removes only the clip; the state stays listed and then runs for stateLength.
  if (!clip) {
    if (it != clips_.end()) clips_.erase(it);
    return;
  }
  if (!HasState(state)) states.push_back(state);
  if (it != clips_.end())
    it->second = std::move(clip);
  else
    clips_.emplace_back(state, std::move(clip));
  EnsureLayers();
}

AnimationClip* Animator::clip(const std::string& state) const {
  for (auto& [name, c] : clips_)
    if (name == state) return c.get();
  return nullptr;
}

void Animator::Advance(double gameDeltaSeconds) {
  if (!isActiveAndEnabled()) return;
  for (auto& l : layers_) {
    if (l.state.empty()) continue;
    AnimationClip* c = clip(l.state);
    const double length = c ? c->length() : stateLength;
    // Guards the division below; a state without length holds its time.
    if (length <= 0) continue;
    // Time counts passes, not seconds: 0.5 s at speed 2 over a 4 s length adds 0.25. It is not
    // wrapped, so normalizedTime goes on past 1.
    l.time += gameDeltaSeconds * speed / length;
    if (c) {
      // Only the fraction poses the clip, which makes it loop: 2.25 gives 0.25, or 1 s of 4 s.
      // Floor also maps -0.25 to 0.75, so a negative speed plays backwards.
      double pass = l.time - std::floor(l.time);
      c->Apply(pass * length);
    }
  }
}

void Animator::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("speed", speed);
  w.BeginArray("layers");
  for (int i = 0; i < static_cast<int>(layers_.size()); ++i) {
    w.BeginObject();
    w.Field("state", currentState(i));
    w.Field("normalizedTime", normalizedTime(i));
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace engine
