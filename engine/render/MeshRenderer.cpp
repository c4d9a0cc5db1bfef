/*
 * Holds the mesh kind and surface values of an object and exchanges them with field visitors and
 * snapshots; one name table serves both parsing and naming, so a new kind needs its entry there.
 */
#include <engine/render/MeshRenderer.h>

#include <engine/snapshot/SnapshotWriter.h>

#include <utility>

namespace engine {

namespace {
constexpr std::pair<const char*, MeshRenderer::Mesh> kMeshNames[] = {
    {"Cube", MeshRenderer::Mesh::Cube}, {"Sphere", MeshRenderer::Mesh::Sphere}, {"Quad", MeshRenderer::Mesh::Quad}};
}

bool ParseMeshKind(const std::string& s, MeshRenderer::Mesh& out) {
  for (auto& [name, mesh] : kMeshNames)
    if (s == name) {
      out = mesh;
      return true;
    }
  return false;
}

const char* MeshKindName(MeshRenderer::Mesh mesh) {
  for (auto& [name, m] : kMeshNames)
    if (m == mesh) return name;
  // Reached only for a value without a table entry, so callers get a usable name and not null.
  return "Cube";
}

void MeshRenderer::Fields(FieldVisitor& f) {
  std::string kind;
  f("mesh", kind);
  // An empty or unknown name keeps the current mesh.
  if (!kind.empty()) ParseMeshKind(kind, mesh);
  f("baseColor", baseColor);
  f("metallic", metallic);
  f("roughness", roughness);
  f("emissive", emissive);
}

void MeshRenderer::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("on", isActiveAndEnabled());
  w.Field("mesh", MeshKindName(mesh));
  w.Field("baseColor", baseColor);
  w.Texture("texture", texture);
  w.Field("position", transform().position());
}

}  // namespace engine
