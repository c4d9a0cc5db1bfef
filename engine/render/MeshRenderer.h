#pragma once
// Shows a mesh at its object's transform, in a material: a base colour
// (times the texture when there is one), metallic and roughness. The mesh is
// one of the built-in shapes, each one unit across and centred on the
// object: "Cube", "Sphere", or "Quad" (in the object's x-y plane, its front
// facing -z). A base colour with alpha below 1 is drawn blended, after the
// opaque meshes. State only: the renderer reads it.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/Types.h>
#include <engine/snapshot/SnapshotSource.h>
#include <engine/ui/Texture.h>

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class MeshRenderer : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT(MeshRenderer)
 public:
  enum class Mesh : std::uint8_t { Cube, Sphere, Quad };

  const char* SnapshotGroup() const override { return "meshes"; }
  void WriteSnapshot(SnapshotWriter& w) const override;
  void Fields(FieldVisitor& f) override;

  Mesh mesh = Mesh::Cube;
  Color baseColor{1, 1, 1, 1};
  std::shared_ptr<Texture2D> texture;  // optional; multiplied by the base colour
  float metallic = 0;
  float roughness = 0.5f;
  Color emissive{0, 0, 0, 0};  // added after lighting
};

// "Cube", "Sphere", "Quad"; false when unknown.
bool ParseMeshKind(const std::string& s, MeshRenderer::Mesh& out);
const char* MeshKindName(MeshRenderer::Mesh mesh);

}  // namespace engine
