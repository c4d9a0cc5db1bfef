/*
 * Generates the vertices and indices of the built-in shapes. Vertices with their outward normals
 * go in first, because AddTriangle reads those normals to settle the winding; the callers can
 * therefore name a triangle's corners in either order.
 */
#include <engine/gfx/Primitives.h>

#include <glm/gtc/constants.hpp>

#include <algorithm>

namespace engine::gfx {

namespace {

// Front faces wind counter-clockwise on screen, which in the engine's
// left-handed world puts cross(b - a, c - a) against the outward normal.
void AddTriangle(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const Vec3& pa = mesh.vertices[a].position;
  const Vec3 winding = glm::cross(mesh.vertices[b].position - pa, mesh.vertices[c].position - pa);
  const Vec3 normal = mesh.vertices[a].normal + mesh.vertices[b].normal + mesh.vertices[c].normal;
  // For the quad's corners 0, 1, 2 the cross product is (0, 0, 1) and the normals point to -z, so
  // the product is negative and the order stays. A positive one means the triangle faces inwards.
  if (glm::dot(winding, normal) > 0) std::swap(b, c);
  mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// A square side of the cube with outward normal n and picture-up direction up.
void AddFace(MeshData& mesh, Vec3 n, Vec3 up) {
  // The picture's right as seen from outside: n (0, 0, -1) with up (0, 1, 0) gives (1, 0, 0).
  const Vec3 right = glm::cross(n, up);
  const Vec3 centre = n * 0.5f;
  // Sides share no vertices, so that the normals stay flat up to the edges; the cube has 24
  // vertices.
  const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back({centre - right * 0.5f - up * 0.5f, n, {0, 1}});
  mesh.vertices.push_back({centre + right * 0.5f - up * 0.5f, n, {1, 1}});
  mesh.vertices.push_back({centre + right * 0.5f + up * 0.5f, n, {1, 0}});
  mesh.vertices.push_back({centre - right * 0.5f + up * 0.5f, n, {0, 0}});
  AddTriangle(mesh, first, first + 1, first + 2);
  AddTriangle(mesh, first, first + 2, first + 3);
}

}  // namespace

MeshData MakeCube() {
  MeshData mesh;
  AddFace(mesh, {0, 0, -1}, {0, 1, 0});
  AddFace(mesh, {0, 0, 1}, {0, 1, 0});
  AddFace(mesh, {1, 0, 0}, {0, 1, 0});
  AddFace(mesh, {-1, 0, 0}, {0, 1, 0});
  // The y axis is parallel to the normals of the top and bottom, which would make right zero, so
  // these two take z as up.
  AddFace(mesh, {0, 1, 0}, {0, 0, 1});
  AddFace(mesh, {0, -1, 0}, {0, 0, -1});
  return mesh;
}

MeshData MakeSphere(int segments, int rings) {
  // Fewer than three segments or two rings would enclose no volume.
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  MeshData mesh;
  for (int ring = 0; ring <= rings; ++ring) {
    const float theta = glm::pi<float>() * static_cast<float>(ring) / static_cast<float>(rings);
    // The last column repeats the first one's positions with u at 1 instead of 0, so the picture
    // does not run backwards across the seam.
    for (int segment = 0; segment <= segments; ++segment) {
      const float phi = glm::two_pi<float>() * static_cast<float>(segment) / static_cast<float>(segments);
      const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      mesh.vertices.push_back({n * 0.5f,
                               n,
                               {static_cast<float>(segment) / static_cast<float>(segments),
                                static_cast<float>(ring) / static_cast<float>(rings)}});
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (std::uint32_t ring = 0; ring < static_cast<std::uint32_t>(rings); ++ring)
    for (std::uint32_t segment = 0; segment < static_cast<std::uint32_t>(segments); ++segment) {
      // With 32 segments a row is 33 vertices, so ring 1, segment 2 has a = 35, b = 68, c = 69 and
      // d = 36.
      const std::uint32_t a = ring * row + segment, b = a + row, c = b + 1, d = a + 1;
      if (ring != 0) AddTriangle(mesh, a, b, d);  // the poles' cells are triangles
      if (ring + 1 != static_cast<std::uint32_t>(rings)) AddTriangle(mesh, b, c, d);
    }
  return mesh;
}

MeshData MakeQuad() {
  MeshData mesh;
  const Vec3 n(0, 0, -1);
  mesh.vertices = {{{-0.5f, -0.5f, 0}, n, {0, 1}},
                   {{0.5f, -0.5f, 0}, n, {1, 1}},
                   {{0.5f, 0.5f, 0}, n, {1, 0}},
                   {{-0.5f, 0.5f, 0}, n, {0, 0}}};
  AddTriangle(mesh, 0, 1, 2);
  AddTriangle(mesh, 0, 2, 3);
  return mesh;
}

}  // namespace engine::gfx
