#pragma once
// Assembles a glTF 2.0 model in one binary buffer and writes it as .glb.
// Everything is added in a fixed order, so the same calls give the same bytes.

#include <tools/art/Mesh.h>

#include <tiny_gltf.h>
#include <glm/gtc/quaternion.hpp>

#include <optional>
#include <string>
#include <vector>

namespace art {

struct MaterialLook {
  std::string name;
  glm::vec4 baseColor;
  float metallic = 0.0f;
  float roughness = 0.6f;
  glm::vec3 emissive{0.0f};
  int baseColorTexture = -1;  // from AddPngTexture
};

struct Primitive {
  Mesh mesh;
  int material;
};

// Keyframes of one node's rotation or translation, linearly interpolated.
struct Track {
  int node;
  std::vector<float> times;
  std::vector<glm::quat> rotations;     // for a rotation track
  std::vector<glm::vec3> translations;  // for a translation track
};

// Reads .glb bytes back; pictures stay encoded in their buffer views, as
// nothing here needs their pixels.
bool ReadGlb(const std::string& glb, tinygltf::Model* model, std::string* error);

class GltfBuilder {
 public:
  GltfBuilder();

  // A picture carried in the model's buffer, drawn clamped at its edges.
  int AddPngTexture(const std::string& name, const std::string& png);
  int AddMaterial(const MaterialLook& shape);
  // A mesh of one or more primitives. When any primitive has a morph target,
  // every primitive gets one (named `morphName`, zero where it has none).
  int AddMesh(const std::string& name, const std::vector<Primitive>& primitives, const std::string& morphName = {});
  int AddNode(const std::string& name, int parent = -1, glm::vec3 translation = glm::vec3(0),
              glm::quat rotation = glm::quat(1, 0, 0, 0), glm::vec3 scale = glm::vec3(1));
  void SetMesh(int node, int mesh, int skin = -1);
  // A skin over `joints` (node indices) whose bind pose is the nodes' current
  // transforms.
  int AddSkin(const std::string& name, const std::vector<int>& joints, int skeleton);
  void AddAnimation(const std::string& name, const std::vector<Track>& tracks);

  glm::mat4 WorldMatrix(int node) const;
  const tinygltf::Model& Model() const { return model_; }
  // The .glb bytes, or nothing with `error` set.
  std::optional<std::string> Glb(std::string* error) const;

 private:
  int AddAccessor(const void* data, std::size_t count, int componentType, int type, std::size_t elementSize, int target,
                  bool minMax = false);

  tinygltf::Model model_;
  std::vector<int> parents_;
};

}  // namespace art
