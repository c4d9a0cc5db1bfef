#pragma once
// The renderer's meshes for the models' mesh nodes: one per primitive,
// uploaded when the node is first drawn. A primitive that is skinned or has
// morph targets is uploaded again, in place, only when its joints or morph
// weights change. The meshes go when their node's component is gone, or when
// nothing has drawn it for kIdleFrames frames.

#include <engine/core/Component.h>
#include <engine/core/Weak.h>
#include <engine/gfx/Renderer.h>
#include <engine/model/ModelMesh.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine::gfx {

class ModelMeshCache {
 public:
  static constexpr std::uint64_t kIdleFrames = 120;

  explicit ModelMeshCache(Renderer& renderer) : renderer_(renderer) {}
  ~ModelMeshCache();
  ModelMeshCache(const ModelMeshCache&) = delete;
  ModelMeshCache& operator=(const ModelMeshCache&) = delete;

  // One mesh per primitive of `node` as it stands this frame; 0 where a
  // primitive has nothing to draw.
  const std::vector<MeshId>& Meshes(const ModelMesh& node);
  // After a frame's drawing: lets go of what is gone or idle.
  void EndFrame();

  std::size_t size() const { return entries_.size(); }
  std::uint64_t uploads() const { return uploads_; }  // primitives uploaded, first or again

 private:
  struct Entry {
    Weak<const Component> owner;
    std::vector<MeshId> ids;
    bool deforms = false;
    std::vector<float> weights;     // as last uploaded
    std::vector<glm::mat4> joints;  // as last uploaded
    std::uint64_t lastUsed = 0;
  };
  void Upload(Entry& e, const ModelMesh& node);
  void Release(Entry& e);

  Renderer& renderer_;
  std::uint64_t frame_ = 1;
  std::uint64_t uploads_ = 0;
  std::unordered_map<const Component*, Entry> entries_;
};

}  // namespace engine::gfx
