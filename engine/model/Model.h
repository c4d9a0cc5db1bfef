#pragma once
// A glTF 2.0 model as read from a .glb file, already in the engine's frame.
//
// glTF is right-handed, the engine left-handed with +z forward: reading
// mirrors the model in x. Positions, normals, morph deltas and translations
// have x negated, rotations are mirrored (quaternion (x, y, z, w) becomes
// (x, -y, -z, w)), matrices M become S M S with S = diag(-1, 1, 1), and every
// triangle's winding is reversed, so front faces stay front faces. A model is
// immutable once read and shared by all of its instances.

#include <engine/core/Types.h>
#include <engine/ui/Texture.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct ModelMorphTarget {
  std::vector<Vec3> positions;  // deltas per vertex (empty: none)
  std::vector<Vec3> normals;    // likewise
};

// One drawable part of a mesh: a triangle list with one material.
struct ModelPrimitive {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;  // empty when the file has none
  std::vector<Vec2> uvs;      // TEXCOORD_0; empty when the file has none
  // Triangles (a, b, c) with (b - a) x (c - a) pointing out of the front
  // face: clockwise on the screen in the engine's left-handed frame.
  std::vector<std::uint32_t> indices;
  std::vector<glm::u16vec4> joints;  // JOINTS_0: indices into the skin's joint list; empty when not skinned
  std::vector<Vec4> weights;         // WEIGHTS_0, summing to 1
  std::vector<ModelMorphTarget> targets;
  int material = -1;  // index into Model::materials, -1 for the default material
};

struct ModelMeshData {
  std::string name;
  std::vector<ModelPrimitive> primitives;
  std::vector<std::string> targetNames;  // from the mesh's extras.targetNames; "" where unnamed
  std::vector<float> weights;            // default morph weights, one per target
};

// Metallic-roughness PBR as glTF states it.
struct ModelMaterial {
  std::string name;
  Color baseColor{1, 1, 1, 1};
  int baseColorTexture = -1;  // index into Model::textures
  float metallic = 1;
  float roughness = 1;
  Vec3 emissive{0, 0, 0};
  bool doubleSided = false;
  bool blend = false;      // alpha mode BLEND (MASK counts as opaque with alphaCutoff)
  float alphaCutoff = -1;  // >= 0 for alpha mode MASK
};

struct ModelTexture {
  std::string name;
  std::shared_ptr<Texture2D> image;  // RGBA, rows top to bottom
  bool repeat = true;                // false: clamp to the edge
};

struct ModelSkin {
  std::string name;
  std::vector<int> joints;             // node indices
  std::vector<glm::mat4> inverseBind;  // one per joint
};

struct ModelNode {
  std::string name;
  int parent = -1;
  std::vector<int> children;
  Vec3 translation{0, 0, 0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1, 1, 1};
  int mesh = -1;
  int skin = -1;
  std::vector<float> weights;  // morph weights of this node's mesh instance, overriding the mesh's
};

struct ModelChannel {
  enum class Path { Translation, Rotation, Scale, Weights };
  enum class Interpolation { Linear, Step, CubicSpline };
  int node = -1;
  Path path = Path::Translation;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<float> times;  // seconds, increasing
  // Per key `width` floats (3, 4 as x, y, z, w, 3, or the target count);
  // cubic splines keep in-tangent, value, out-tangent per key.
  std::vector<float> values;
  int width = 0;

  // The value at `seconds` (clamped to the keys) into out[0 .. width).
  void Sample(double seconds, float* out) const;
};

struct ModelAnimation {
  std::string name;
  double length = 0;  // the last key's time
  std::vector<ModelChannel> channels;
};

struct Model {
  std::string source;  // the file it was read from, for messages
  std::vector<ModelNode> nodes;
  std::vector<int> roots;  // the default scene's nodes (every parentless node without one)
  std::vector<ModelMeshData> meshes;
  std::vector<ModelMaterial> materials;
  std::vector<ModelTexture> textures;
  std::vector<ModelSkin> skins;
  std::vector<ModelAnimation> animations;

  int FindNode(std::string_view name) const;  // -1 when absent
  const ModelAnimation* FindAnimation(std::string_view name) const;

  // Reads a .glb (or .gltf with embedded data): nullptr with a sentence in
  // *error for a file that is missing, damaged or outside what is read here
  // (external files, sparse accessors, out-of-range indices).
  static std::shared_ptr<const Model> ReadFile(const std::string& path, std::string* error);
  static std::shared_ptr<const Model> Read(std::string_view bytes, const std::string& source, std::string* error);
};

}  // namespace engine
