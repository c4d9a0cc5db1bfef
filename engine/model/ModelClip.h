#pragma once
// A model's animation as an animator clip: it poses the objects made from
// the model's nodes (translation, rotation, scale) and the morph weights of
// their meshes. Objects destroyed since are skipped.

#include <engine/anim/AnimationClip.h>
#include <engine/core/Weak.h>
#include <engine/model/Model.h>

#include <memory>
#include <vector>

namespace engine {

class GameObject;
class ModelMesh;

class ModelClip : public AnimationClip {
 public:
  // `objects` and `meshes` are indexed by node (null where a node has none).
  ModelClip(std::shared_ptr<const Model> model, const ModelAnimation& animation, std::vector<Weak<GameObject>> objects,
            std::vector<Weak<ModelMesh>> meshes);

  double length() const override { return animation_.length; }
  void Apply(double seconds) override;
  const ModelAnimation& animation() const { return animation_; }

 private:
  std::shared_ptr<const Model> model_;  // keeps animation_ alive
  const ModelAnimation& animation_;
  std::vector<Weak<GameObject>> objects_;
  std::vector<Weak<ModelMesh>> meshes_;
  std::vector<float> scratch_;
};

}  // namespace engine
