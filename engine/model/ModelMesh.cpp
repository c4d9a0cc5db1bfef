/*
 * Computes the current shape of one placed mesh from model data shared with other instances and
 * from its own morph weights and joint references. Attach has to come first, as it sets the model
 * and node that the accessors go through. Vertices are morphed first and skinned second, and the
 * joint matrices are worked out from the live transforms on each request, so nothing needs
 * refreshing when a joint moves.
 */
#include <engine/model/ModelMesh.h>

#include <engine/core/GameObject.h>
#include <engine/snapshot/SnapshotWriter.h>

#include <filesystem>

namespace engine {

void ModelMesh::Attach(std::shared_ptr<const Model> model, int node, std::vector<Weak<GameObject>> joints) {
  model_ = std::move(model);
  node_ = node;
  joints_ = std::move(joints);
  // node() and mesh() go through model_ and node_, so both are set by now. The node must have a
  // mesh.
  const ModelNode& n = this->node();
  // The node's weights replace the mesh's as a whole. The reader has checked that there is one per
  // target, so weights_ and targetNames share their indices.
  weights_ = n.weights.empty() ? mesh().weights : n.weights;
}

const ModelMaterial* ModelMesh::material(std::size_t primitive) const {
  // The caller keeps `primitive` below primitiveCount(), which is 0 until a model is attached.
  const int m = mesh().primitives[primitive].material;
  return m < 0 ? nullptr : &model_->materials[static_cast<std::size_t>(m)];
}

const ModelSkin* ModelMesh::skin() const {
  if (!attached() || node().skin < 0) return nullptr;
  return &model_->skins[static_cast<std::size_t>(node().skin)];
}

bool ModelMesh::SetMorphWeight(std::string_view target, float weight) {
  if (attached()) {
    const auto& names = mesh().targetNames;
    // When two targets share a name, the first one takes the weight.
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == target) {
        weights_[i] = weight;
        return true;
      }
  }
  LogError("The mesh on '" + gameObject().name() + "' has no morph target '" + std::string(target) +
           "'; its targets are named in the model's mesh extras.targetNames.");
  return false;
}

void ModelMesh::SetMorphWeight(std::size_t target, float weight) {
  // An index out of range is dropped without a message, unlike an unknown name.
  if (target < weights_.size()) weights_[target] = weight;
}

float ModelMesh::MorphWeight(std::string_view target) const {
  if (!attached()) return 0;
  const auto& names = mesh().targetNames;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == target) return weights_[i];
  return 0;
}

std::vector<glm::mat4> ModelMesh::JointMatrices() const {
  const ModelSkin* s = skin();
  if (!s) return {};
  std::vector<glm::mat4> out;
  out.reserve(joints_.size());
  const glm::mat4 toLocal = transform().WorldToLocal();
  for (std::size_t i = 0; i < joints_.size(); ++i) {
    GameObject* joint = joints_[i].get();
    // One lost joint voids the whole list, since leaving it out would shift the joints after it
    // away from the indices stored in the vertices.
    if (!joint) return {};
    // Read from right to left: bind pose to joint space, joint space to world, world to this
    // object's space.
    out.push_back(toLocal * joint->transform().LocalToWorld() * s->inverseBind[i]);
  }
  return out;
}

ModelMesh::Vertices ModelMesh::DeformedVertices(std::size_t index) const {
  Vertices v;
  if (!attached() || index >= primitiveCount()) return v;
  const ModelPrimitive& p = primitive(index);
  v.positions = p.positions;
  v.normals = p.normals;
  for (std::size_t t = 0; t < p.targets.size() && t < weights_.size(); ++t) {
    const float w = weights_[t];
    if (w == 0) continue;
    const ModelMorphTarget& target = p.targets[t];
    for (std::size_t i = 0; i < target.positions.size(); ++i) v.positions[i] += w * target.positions[i];
    if (!v.normals.empty())
      for (std::size_t i = 0; i < target.normals.size(); ++i) v.normals[i] += w * target.normals[i];
  }
  // An empty list, from a node without a skin or a lost joint object, leaves the vertices morphed
  // but not posed.
  const std::vector<glm::mat4> joints = p.joints.empty() ? std::vector<glm::mat4>() : JointMatrices();
  if (!joints.empty()) {
    for (std::size_t i = 0; i < v.positions.size(); ++i) {
      // The weights sum to 1, so a vertex whose four joints share one matrix gets exactly that
      // matrix.
      glm::mat4 m(0);
      for (int c = 0; c < 4; ++c) m += p.weights[i][c] * joints[p.joints[i][c]];
      v.positions[i] = Vec3(m * Vec4(v.positions[i], 1));
      if (!v.normals.empty()) v.normals[i] = glm::mat3(m) * v.normals[i];
    }
  }
  // Adding deltas and blending matrices both change a normal's length.
  for (Vec3& n : v.normals) n = Normalize(n);
  return v;
}

void ModelMesh::WriteSnapshot(SnapshotWriter& w) const {
  if (!attached()) return;
  w.Field("model", std::filesystem::path(model_->source).filename().string());
  w.Field("node", node().name);
  w.Field("mesh", mesh().name);
  std::size_t vertices = 0, triangles = 0;
  for (const ModelPrimitive& p : mesh().primitives) vertices += p.positions.size(), triangles += p.indices.size() / 3;
  w.Field("vertices", static_cast<unsigned long>(vertices));
  w.Field("triangles", static_cast<unsigned long>(triangles));
  w.BeginArray("materials");
  for (std::size_t i = 0; i < primitiveCount(); ++i) {
    const ModelMaterial* m = material(i);
    w.BeginObject();
    w.Field("name", m ? m->name : std::string());
    w.Field("baseColor", m ? m->baseColor : Color(1, 1, 1, 1));
    w.Field("metallic", m ? m->metallic : 1.0f);
    w.Field("roughness", m ? m->roughness : 1.0f);
    if (m && m->baseColorTexture >= 0)
      w.Texture("texture", model_->textures[static_cast<std::size_t>(m->baseColorTexture)].image);
    w.EndObject();
  }
  w.EndArray();
  if (const ModelSkin* s = skin()) w.Field("skin", s->name);
  w.BeginObject("morphWeights");
  for (std::size_t i = 0; i < weights_.size(); ++i) {
    // An unnamed target is written under its index, so the third one appears as "2".
    const std::string& name = mesh().targetNames[i];
    w.Field(name.empty() ? std::to_string(i) : name, weights_[i]);
  }
  w.EndObject();
}

}  // namespace engine
