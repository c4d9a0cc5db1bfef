#include <engine/anim/Animator.h>

#include <engine/anim/AnimatorSystem.h>
#include <engine/core/Engine.h>
#include <engine/snapshot/SnapshotWriter.h>

#include <algorithm>

namespace engine {

void Animator::Fields(FieldVisitor& f) {
  f("speed", speed);
  f("states", states);
  f("stateLength", stateLength);
  f("layerCount", layerCount);
}

void Animator::EnsureLayers() {
  if (layers_.size() == static_cast<std::size_t>(std::max(layerCount, 1))) return;
  layers_.resize(static_cast<std::size_t>(std::max(layerCount, 1)));
  for (auto& l : layers_)
    if (l.state.empty() && !states.empty()) l.state = states.front();
}

void Animator::Awake() {
  EnsureLayers();
  engine().System<AnimatorSystem>().Add(this);
}

void Animator::OnDestroy() {
  engine().System<AnimatorSystem>().Remove(this);
}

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
  layers_[static_cast<std::size_t>(layer)] = {state, normalizedTime};
  return true;
}

const std::string& Animator::currentState(int layer) const {
  static const std::string kNone;
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return kNone;
  return layers_[static_cast<std::size_t>(layer)].state;
}

float Animator::normalizedTime(int layer) const {
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return 0;
  return static_cast<float>(layers_[static_cast<std::size_t>(layer)].time);
}

void Animator::Advance(double gameDeltaSeconds) {
  if (!isActiveAndEnabled() || stateLength <= 0) return;
  for (auto& l : layers_)
    if (!l.state.empty()) l.time += gameDeltaSeconds * speed / stateLength;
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
