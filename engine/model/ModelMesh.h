#pragma once
// One mesh node of an instantiated model: its mesh, materials, skin and morph
// weights, on the scene object made from the node. Nothing is drawn here; a
// renderer takes what it needs from the API below.
//
// Drawing contract. Every primitive is drawn with the object's LocalToWorld()
// and its material, vertices in the object's local space:
//  - on the CPU, DeformedVertices() gives the current positions and normals,
//    morphed by morphWeights() and, for a skinned mesh, posed by its joints;
//  - on the GPU, take the bind data of primitive() (positions, normals,
//    targets, joints, weights), morphWeights(), and JointMatrices(): vertex
//    v' = sum_i weight_i * JointMatrices()[joint_i] * (v + sum_t w_t * delta_t).
// Both change whenever a joint object moves or a weight is set; read them
// after the frame's animation step (LateUpdate or later).

#include <engine/core/Component.h>
#include <engine/core/Weak.h>
#include <engine/model/Model.h>
#include <engine/snapshot/SnapshotSource.h>

#include <memory>
#include <string_view>
#include <vector>

namespace engine {

class ModelMesh : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT(ModelMesh)
 public:
  // Set by the instance that makes the object: the model, its node, and the
  // objects made from the skin's joints (in the skin's order; empty unskinned).
  void Attach(std::shared_ptr<const Model> model, int node, std::vector<Weak<GameObject>> joints);

  const Model& model() const { return *model_; }
  const ModelNode& node() const { return model_->nodes[static_cast<std::size_t>(node_)]; }
  const ModelMeshData& mesh() const { return model_->meshes[static_cast<std::size_t>(node().mesh)]; }
  std::size_t primitiveCount() const { return attached() ? mesh().primitives.size() : 0; }
  const ModelPrimitive& primitive(std::size_t i) const { return mesh().primitives[i]; }
  // The primitive's material, or nullptr for glTF's default (white, metallic 1, roughness 1).
  const ModelMaterial* material(std::size_t primitive) const;
  const ModelSkin* skin() const;  // nullptr when not skinned
  bool attached() const { return model_ != nullptr; }

  // Morph weights by target index or by the name in the mesh's targetNames.
  // An unknown name logs an error and changes nothing.
  bool SetMorphWeight(std::string_view target, float weight);
  void SetMorphWeight(std::size_t target, float weight);
  float MorphWeight(std::string_view target) const;  // 0 for an unknown name
  const std::vector<float>& morphWeights() const { return weights_; }

  // Per joint of the skin: bind-pose vertex to this object's local space
  // (inverse(object) * joint * inverseBind). Empty when not skinned or a
  // joint object is gone.
  std::vector<glm::mat4> JointMatrices() const;

  struct Vertices {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;  // unit length; empty when the primitive has none
  };
  Vertices DeformedVertices(std::size_t primitive) const;

  const char* SnapshotGroup() const override { return "models"; }
  void WriteSnapshot(SnapshotWriter& w) const override;

 private:
  std::shared_ptr<const Model> model_;
  int node_ = -1;
  std::vector<Weak<GameObject>> joints_;
  std::vector<float> weights_;
};

}  // namespace engine
