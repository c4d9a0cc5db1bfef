/*
 * Turns the primitives of model nodes into renderer meshes and keeps them from frame to frame.
 * Meshes looks up the node's entry and calls Upload only for a new node, a changed primitive count
 * or a changed pose; EndFrame, called once after drawing, advances the frame counter that idle
 * entries are measured against.
 */
#include <engine/gfx/ModelMeshCache.h>

#include <glm/geometric.hpp>

#include <utility>

namespace engine::gfx {

namespace {

// A model's triangles face out with (b - a) x (c - a); the renderer's wind
// the other way round, so each triangle is turned over. A primitive without
// normals gets smooth ones from its triangles.
MeshData MeshOf(const ModelPrimitive& p, const std::vector<Vec3>& positions, const std::vector<Vec3>& normals) {
  MeshData mesh;
  mesh.vertices.resize(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    mesh.vertices[i].position = positions[i];
    if (i < normals.size()) mesh.vertices[i].normal = normals[i];
    if (i < p.uvs.size()) mesh.vertices[i].uv = p.uvs[i];
  }
  std::vector<std::uint32_t> indices = p.indices;
  if (indices.empty())
    for (std::uint32_t i = 0; i < positions.size(); ++i) indices.push_back(i);
  // Indices left over after the last whole triangle are dropped: 8 become 6.
  indices.resize(indices.size() / 3 * 3);
  for (std::size_t i = 0; i < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
  // One index out of range empties the whole mesh, for which the device gives the id 0.
  for (std::uint32_t index : indices)
    if (index >= positions.size()) return {};
  if (normals.size() < positions.size()) {
    for (std::size_t i = 0; i < indices.size(); i += 3) {
      // The indices are already turned over, so b and c are read in swapped places to get the
      // model's outward face back.
      const Vec3 a = positions[indices[i]], b = positions[indices[i + 2]], c = positions[indices[i + 1]];
      // Left at its full length, twice the triangle's area, so large triangles weigh more in a
      // shared vertex's normal.
      const Vec3 face = glm::cross(b - a, c - a);
      for (std::size_t k = 0; k < 3; ++k) mesh.vertices[indices[i + k]].normal += face;
    }
    // A vertex no triangle uses has a zero sum, which cannot be normalized; it points up instead.
    for (MeshVertex& v : mesh.vertices)
      v.normal = glm::dot(v.normal, v.normal) > 0 ? glm::normalize(v.normal) : Vec3(0, 1, 0);
  }
  mesh.indices = std::move(indices);
  return mesh;
}

}  // namespace

ModelMeshCache::~ModelMeshCache() {
  for (auto& [key, e] : entries_) Release(e);
}

void ModelMeshCache::Release(Entry& e) {
  for (MeshId id : e.ids) renderer_.ReleaseMesh(id);
  e.ids.clear();
}

void ModelMeshCache::Upload(Entry& e, const ModelMesh& node) {
  const std::size_t count = node.primitiveCount();
  e.ids.resize(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const ModelPrimitive& p = node.primitive(i);
    MeshData data;
    if (e.deforms) {
      const ModelMesh::Vertices v = node.DeformedVertices(i);
      data = MeshOf(p, v.positions, v.normals);
    } else {
      data = MeshOf(p, p.positions, p.normals);
    }
    ++uploads_;
    // Updating in place keeps the id. Otherwise the old mesh goes and a new one is made;
    // ReleaseMesh ignores the id 0 of a first upload.
    if (e.ids[i] && renderer_.UpdateMesh(e.ids[i], data)) continue;
    renderer_.ReleaseMesh(e.ids[i]);
    e.ids[i] = renderer_.CreateMesh(data);
  }
}

// The reference stays good while other nodes are added, but not past an EndFrame that drops this
// entry.
const std::vector<MeshId>& ModelMeshCache::Meshes(const ModelMesh& node) {
  Entry& e = entries_[&node];
  if (e.owner.get() != &node) {
    // A new node, or another component at the address of one that went.
    Release(e);
    e = Entry{};
    e.owner = &node;
    for (std::size_t i = 0; i < node.primitiveCount(); ++i)
      if (!node.primitive(i).targets.empty() || !node.primitive(i).joints.empty()) e.deforms = true;
    e.weights = node.morphWeights();
    e.joints = node.JointMatrices();
    Upload(e, node);
  } else if (e.ids.size() != node.primitiveCount()) {
    Upload(e, node);
  } else if (e.deforms) {
    std::vector<glm::mat4> joints = node.JointMatrices();
    if (e.weights != node.morphWeights() || e.joints != joints) {
      e.weights = node.morphWeights();
      e.joints = std::move(joints);
      Upload(e, node);
    }
  }
  e.lastUsed = frame_;
  return e.ids;
}

void ModelMeshCache::EndFrame() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // A node last drawn in frame 5 is let go at the end of frame 125.
    if (!it->second.owner || frame_ - it->second.lastUsed >= kIdleFrames) {
      Release(it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  ++frame_;
}

}  // namespace engine::gfx
