/*
 * Plays one animation of a model onto the objects built from it. Each channel is sampled at the
 * given time into a buffer shared by all channels, then written to its node's transform or to its
 * mesh's morph weights. Targets are found by node index through weak references and tested on each
 * call, so the clip may outlive them.
 */
#include <engine/model/ModelClip.h>

#include <engine/core/GameObject.h>
#include <engine/model/ModelMesh.h>

namespace engine {

ModelClip::ModelClip(std::shared_ptr<const Model> model, const ModelAnimation& animation,
                     std::vector<Weak<GameObject>> objects, std::vector<Weak<ModelMesh>> meshes)
    : model_(std::move(model)), animation_(animation), objects_(std::move(objects)), meshes_(std::move(meshes)) {}

void ModelClip::Apply(double seconds) {
  for (const ModelChannel& ch : animation_.channels) {
    const auto node = static_cast<std::size_t>(ch.node);
    scratch_.resize(static_cast<std::size_t>(ch.width));
    float* v = scratch_.data();
    if (ch.path == ModelChannel::Path::Weights) {
      ModelMesh* mesh = node < meshes_.size() ? meshes_[node].get() : nullptr;
      if (!mesh) continue;
      ch.Sample(seconds, v);
      for (std::size_t t = 0; t < scratch_.size(); ++t) mesh->SetMorphWeight(t, v[t]);
      continue;
    }
    GameObject* o = node < objects_.size() ? objects_[node].get() : nullptr;
    if (!o) continue;
    ch.Sample(seconds, v);
    Transform& t = o->transform();
    switch (ch.path) {
      case ModelChannel::Path::Translation: t.SetLocalPosition(Vec3(v[0], v[1], v[2])); break;
      // A sampled rotation lies in the buffer as x, y, z, w, while Quat takes w first.
      case ModelChannel::Path::Rotation: t.SetLocalRotation(Quat(v[3], v[0], v[1], v[2])); break;
      case ModelChannel::Path::Scale: t.SetLocalScale(Vec3(v[0], v[1], v[2])); break;
      case ModelChannel::Path::Weights: break;
    }
  }
}

}  // namespace engine
