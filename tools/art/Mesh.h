#pragma once
// Triangles with the vertex data a glTF primitive carries: positions,
// normals, texture coordinates, optional skin bindings and one optional
// morph target. Shapes are appended in the model's own frame (metres, +y up,
// front toward +z, right-handed as glTF is).

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace art {

struct SkinBinding {
  std::array<std::uint8_t, 4> joints{0, 0, 0, 0};
  std::array<float, 4> weights{1, 0, 0, 0};

  static SkinBinding Rigid(int joint);
  // Two joints, `t` of the weight on the second (clamped to [0, 1]).
  static SkinBinding Blend(int first, int second, float t);
};

class Mesh {
 public:
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<std::uint32_t> indices;
  std::vector<SkinBinding> skin;  // empty, or one per vertex
  std::vector<glm::vec3> morph;   // empty, or one position offset per vertex

  std::size_t VertexCount() const { return positions.size(); }
  std::uint32_t AddVertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv);
  void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
  void Append(const Mesh& other);

  // Moves, turns and scales the vertices of [first, end) by `m` (normals by
  // its inverse transpose).
  void Transform(const glm::mat4& m, std::size_t first = 0);
  // Binds every vertex from `first` on: skin weights from their positions.
  void Bind(const std::function<SkinBinding(glm::vec3)>& binding, std::size_t first = 0);
  // Gives the vertices from `first` on a morph offset from their positions.
  void Morph(const std::function<glm::vec3(glm::vec3)>& offset, std::size_t first = 0);
  // Turns every triangle so its winding agrees with its vertex normals, as
  // glTF's front faces are counter-clockwise.
  void OrientTriangles();
};

}  // namespace art
