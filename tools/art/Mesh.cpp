/*
 * Builds and edits triangle meshes kept as parallel arrays with one entry per vertex. The `first`
 * arguments let a caller add a shape and then move, bind or morph just the new vertices. Bind and
 * Morph work from the current positions, so a shape should be in place before them. Skin and morph
 * stay either empty or as long as the positions.
 */
#include <tools/art/Mesh.h>

#include <algorithm>
#include <utility>

namespace art {

SkinBinding SkinBinding::Rigid(int joint) {
  SkinBinding b;
  b.joints[0] = static_cast<std::uint8_t>(joint);
  return b;
}

// A `t` of 0.25 gives weights 0.75 and 0.25. The ends become rigid bindings, so no joint is listed
// with a zero share.
SkinBinding SkinBinding::Blend(int first, int second, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  if (t <= 0.0f) return Rigid(first);
  if (t >= 1.0f) return Rigid(second);
  SkinBinding b;
  b.joints = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second), 0, 0};
  b.weights = {1.0f - t, t, 0, 0};
  return b;
}

std::uint32_t Mesh::AddVertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv) {
  positions.push_back(position);
  normals.push_back(glm::normalize(normal));
  uvs.push_back(uv);
  // Until Bind is called again, the new vertex follows joint 0 alone.
  if (!skin.empty()) skin.push_back(SkinBinding{});
  if (!morph.empty()) morph.push_back(glm::vec3(0));
  return static_cast<std::uint32_t>(positions.size() - 1);
}

void Mesh::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { indices.insert(indices.end(), {a, b, c}); }

void Mesh::Append(const Mesh& other) {
  // Taken before the arrays grow: with 10 vertices here, index 2 of `other` becomes 12.
  const auto base = static_cast<std::uint32_t>(positions.size());
  const bool hadSkin = !skin.empty() || !other.skin.empty();
  const bool hadMorph = !morph.empty() || !other.morph.empty();
  // Existing vertices get their entries first, or the appended ones would land on the wrong
  // vertices.
  if (hadSkin) skin.resize(positions.size());
  if (hadMorph) morph.resize(positions.size(), glm::vec3(0));
  positions.insert(positions.end(), other.positions.begin(), other.positions.end());
  normals.insert(normals.end(), other.normals.begin(), other.normals.end());
  uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
  if (hadSkin) {
    if (other.skin.empty())
      skin.resize(positions.size());
    else
      skin.insert(skin.end(), other.skin.begin(), other.skin.end());
  }
  if (hadMorph) {
    if (other.morph.empty())
      morph.resize(positions.size(), glm::vec3(0));
    else
      morph.insert(morph.end(), other.morph.begin(), other.morph.end());
  }
  for (auto i : other.indices) indices.push_back(base + i);
}

void Mesh::Transform(const glm::mat4& m, std::size_t first) {
  // Keeps normals perpendicular under uneven scaling; `m` must be invertible.
  const glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(m)));
  for (std::size_t i = first; i < positions.size(); ++i) {
    positions[i] = glm::vec3(m * glm::vec4(positions[i], 1.0f));
    normals[i] = glm::normalize(n * normals[i]);
  }
}

void Mesh::Bind(const std::function<SkinBinding(glm::vec3)>& binding, std::size_t first) {
  skin.resize(positions.size());
  for (std::size_t i = first; i < positions.size(); ++i) skin[i] = binding(positions[i]);
}

void Mesh::Morph(const std::function<glm::vec3(glm::vec3)>& offset, std::size_t first) {
  morph.resize(positions.size(), glm::vec3(0));
  for (std::size_t i = first; i < positions.size(); ++i) morph[i] = offset(positions[i]);
}

void Mesh::OrientTriangles() {
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const glm::vec3 a = positions[indices[t]], b = positions[indices[t + 1]], c = positions[indices[t + 2]];
    const glm::vec3 n = normals[indices[t]] + normals[indices[t + 1]] + normals[indices[t + 2]];
    if (glm::dot(glm::cross(b - a, c - a), n) < 0.0f) std::swap(indices[t + 1], indices[t + 2]);
  }
}

}  // namespace art
