#pragma once
// An animation controller: named states on one or more layers, each playing
// at the animator's speed on the game clock. A disabled animator holds its
// pose: its states keep their place until it is enabled again. A state may
// have a clip (a model's animation): its pass then lasts the clip's length,
// it loops, and every animation step poses the clip at the state's time.

#include <engine/anim/AnimationClip.h>
#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/snapshot/SnapshotSource.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Animator : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT(Animator)
 public:
  const char* SnapshotGroup() const override { return "animators"; }
  void WriteSnapshot(SnapshotWriter& w) const override;
  void Fields(FieldVisitor& f) override;
  void Awake() override;  // every layer enters the first state
  void OnDestroy() override;

  // Starts `state` on `layer` at `normalizedTime` (0 the start, 1 one pass).
  // False with an error logged when there is no such state or layer.
  bool Play(const std::string& state, int layer = 0, float normalizedTime = 0);
  bool HasState(const std::string& state) const;
  const std::string& currentState(int layer = 0) const;  // "" for a layer that does not exist
  float normalizedTime(int layer = 0) const;

  // Binds `clip` to `state`, adding the state when it is missing; a null clip
  // unbinds it. The clip must stay valid while it is bound.
  void SetClip(const std::string& state, std::shared_ptr<AnimationClip> clip);
  AnimationClip* clip(const std::string& state) const;  // nullptr for a state without one

  // The animation step of the frame: advances by game time × speed.
  void Advance(double gameDeltaSeconds);

  float speed = 1;
  std::vector<std::string> states;  // names; the first is the entry state
  float stateLength = 1;            // seconds one pass of a state takes at speed 1
  int layerCount = 1;

 private:
  struct Layer {
    std::string state;
    double time = 0;  // normalised
  };
  void EnsureLayers();
  std::vector<Layer> layers_;
  std::vector<std::pair<std::string, std::shared_ptr<AnimationClip>>> clips_;
};

}  // namespace engine
