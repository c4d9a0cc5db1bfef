// The one translation unit that compiles tinygltf.
#define TINYGLTF_IMPLEMENTATION
#include <tools/art/GltfBuilder.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>

namespace art {

namespace {
// These two targets mark vertex data and index data. Callers pass 0 for data that is neither, such
// as key times and inverse bind matrices.
constexpr int kArrayBuffer = TINYGLTF_TARGET_ARRAY_BUFFER;
constexpr int kElementBuffer = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
constexpr int kFloat = TINYGLTF_COMPONENT_TYPE_FLOAT;

std::vector<double> Vec(glm::vec3 v) { return {v.x, v.y, v.z}; }
}  // namespace

bool ReadGlb(const std::string& glb, tinygltf::Model* model, std::string* error) {
  tinygltf::TinyGLTF loader;
  // Returning true counts the picture as loaded, so a model with textures still reads although no
  // pixels are filled in.
  loader.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                           void*) { return true; },
                        nullptr);
  std::string warning;
  return loader.LoadBinaryFromMemory(model, error, &warning, reinterpret_cast<const unsigned char*>(glb.data()),
                                     static_cast<unsigned int>(glb.size()));
}

// Sets up the one buffer and the one scene that the other methods address as index 0. AddAccessor
// appends to that buffer and AddNode hangs root nodes on that scene, so both must exist before
// anything is added.
GltfBuilder::GltfBuilder() {
  model_.asset.version = "2.0";
  model_.asset.generator = "vstudio-art";
  model_.buffers.emplace_back();
  model_.scenes.emplace_back();
  model_.defaultScene = 0;
}

// Copies `count` elements of `elementSize` bytes to the end of the shared buffer, describes them
// with a new buffer view and accessor, and returns the accessor's index. The data must be tightly
// packed, because no byte stride is set.
int GltfBuilder::AddAccessor(const void* data, std::size_t count, int componentType, int type, std::size_t elementSize,
                             int target, bool minMax) {
  // glTF wants accessor data aligned to its component size, and four bytes cover the types used
  // here. Three 2-byte indices take 6 bytes, for example, so two zero bytes follow before the next
  // view begins. The padding has to come before the offset is taken.
  auto& bytes = model_.buffers[0].data;
  while (bytes.size() % 4 != 0) bytes.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = bytes.size();
  view.byteLength = count * elementSize;
  view.target = target;
  const auto* p = static_cast<const unsigned char*>(data);
  bytes.insert(bytes.end(), p, p + count * elementSize);
  model_.bufferViews.push_back(view);

  tinygltf::Accessor accessor;
  accessor.bufferView = static_cast<int>(model_.bufferViews.size() - 1);
  accessor.componentType = componentType;
  accessor.count = count;
  accessor.type = type;
  // glTF requires the bounds on vertex positions and on animation key times, which is why those
  // callers ask for them.
  if (minMax && componentType == kFloat) {
    const int n = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(type));
    const auto* f = static_cast<const float*>(data);
    accessor.minValues.assign(n, std::numeric_limits<double>::max());
    accessor.maxValues.assign(n, std::numeric_limits<double>::lowest());
    for (std::size_t i = 0; i < count; ++i) {
      for (int c = 0; c < n; ++c) {
        accessor.minValues[c] = std::min<double>(accessor.minValues[c], f[i * n + c]);
        accessor.maxValues[c] = std::max<double>(accessor.maxValues[c], f[i * n + c]);
      }
    }
  }
  model_.accessors.push_back(accessor);
  return static_cast<int>(model_.accessors.size() - 1);
}

// Copies the PNG bytes unchanged into the buffer and chains a view, an image, a sampler and a
// texture, linked by index. The returned texture index is what MaterialLook::baseColorTexture
// expects.
int GltfBuilder::AddPngTexture(const std::string& name, const std::string& png) {
  auto& bytes = model_.buffers[0].data;
  while (bytes.size() % 4 != 0) bytes.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = bytes.size();
  view.byteLength = png.size();
  bytes.insert(bytes.end(), png.begin(), png.end());
  model_.bufferViews.push_back(view);
  tinygltf::Image image;
  image.name = name;
  image.mimeType = "image/png";
  image.bufferView = static_cast<int>(model_.bufferViews.size() - 1);
  model_.images.push_back(image);
  tinygltf::Sampler sampler;
  sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
  // Linear filtering without a mipmap mode, so a renderer needs no smaller versions of the
  // picture.
  sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
  sampler.wrapS = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  sampler.wrapT = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  model_.samplers.push_back(sampler);
  tinygltf::Texture texture;
  texture.name = name;
  texture.source = static_cast<int>(model_.images.size() - 1);
  texture.sampler = static_cast<int>(model_.samplers.size() - 1);
  model_.textures.push_back(texture);
  return static_cast<int>(model_.textures.size() - 1);
}

int GltfBuilder::AddMaterial(const MaterialLook& shape) {
  tinygltf::Material m;
  m.name = shape.name;
  m.pbrMetallicRoughness.baseColorFactor = {shape.baseColor.r, shape.baseColor.g, shape.baseColor.b, shape.baseColor.a};
  m.pbrMetallicRoughness.metallicFactor = shape.metallic;
  m.pbrMetallicRoughness.roughnessFactor = shape.roughness;
  // No emission is glTF's default, so black is left out of the file.
  if (shape.emissive != glm::vec3(0)) m.emissiveFactor = Vec(shape.emissive);
  if (shape.baseColorTexture >= 0) m.pbrMetallicRoughness.baseColorTexture.index = shape.baseColorTexture;
  // glTF's default alpha mode is opaque and ignores alpha, so a base colour with an alpha of 0.5
  // would be drawn solid without this.
  if (shape.baseColor.a < 1.0f) m.alphaMode = "BLEND";
  model_.materials.push_back(m);
  return static_cast<int>(model_.materials.size() - 1);
}

// Writes the vertex arrays and indices of each primitive as separate accessors and returns the
// mesh index for SetMesh. Normals and texture coordinates must be as many as the positions, since
// all are read for the same count `n`.
int GltfBuilder::AddMesh(const std::string& name, const std::vector<Primitive>& primitives,
                         const std::string& morphName) {
  // The name alone switches morphing on: with an empty `morphName`, offsets held in the meshes are
  // not written.
  const bool morphed = !morphName.empty();
  tinygltf::Mesh mesh;
  mesh.name = name;
  for (const auto& source : primitives) {
    const Mesh& m = source.mesh;
    tinygltf::Primitive p;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    p.material = source.material;
    const std::size_t n = m.VertexCount();
    p.attributes["POSITION"] = AddAccessor(m.positions.data(), n, kFloat, TINYGLTF_TYPE_VEC3, 12, kArrayBuffer, true);
    p.attributes["NORMAL"] = AddAccessor(m.normals.data(), n, kFloat, TINYGLTF_TYPE_VEC3, 12, kArrayBuffer);
    p.attributes["TEXCOORD_0"] = AddAccessor(m.uvs.data(), n, kFloat, TINYGLTF_TYPE_VEC2, 8, kArrayBuffer);
    if (!m.skin.empty()) {
      // A SkinBinding holds its joints and weights together, while the two accessors each need
      // their own packed array. The joint numbers are positions in the skin's joint list, not node
      // indices.
      std::vector<std::uint8_t> joints;
      std::vector<float> weights;
      for (const auto& b : m.skin) {
        joints.insert(joints.end(), b.joints.begin(), b.joints.end());
        weights.insert(weights.end(), b.weights.begin(), b.weights.end());
      }
      p.attributes["JOINTS_0"] =
          AddAccessor(joints.data(), n, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, 4, kArrayBuffer);
      p.attributes["WEIGHTS_0"] = AddAccessor(weights.data(), n, kFloat, TINYGLTF_TYPE_VEC4, 16, kArrayBuffer);
    }
    if (morphed) {
      // All primitives of a glTF mesh must have the same number of morph targets, and each target
      // needs one offset per vertex, so missing offsets are filled with zero.
      std::vector<glm::vec3> offsets = m.morph;
      offsets.resize(n, glm::vec3(0));
      p.targets.push_back(
          {{"POSITION", AddAccessor(offsets.data(), n, kFloat, TINYGLTF_TYPE_VEC3, 12, kArrayBuffer, true)}});
    }
    // Two-byte indices take half the space. With 65535 vertices the highest index is 65534, which
    // stays clear of 65535, the value glTF reserves for primitive restart.
    if (n <= 0xFFFF) {
      std::vector<std::uint16_t> small(m.indices.begin(), m.indices.end());
      p.indices = AddAccessor(small.data(), small.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR,
                              2, kElementBuffer);
    } else {
      p.indices = AddAccessor(m.indices.data(), m.indices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                              TINYGLTF_TYPE_SCALAR, 4, kElementBuffer);
    }
    mesh.primitives.push_back(p);
  }
  if (morphed) {
    // A default weight of 0 leaves the morph off until something drives it.
    mesh.weights = {0.0};
    // Core glTF has no field for morph target names; `targetNames` in the mesh extras is the
    // common convention for them.
    mesh.extras = tinygltf::Value(
        tinygltf::Value::Object{{"targetNames", tinygltf::Value(tinygltf::Value::Array{tinygltf::Value(morphName)})}});
  }
  model_.meshes.push_back(mesh);
  return static_cast<int>(model_.meshes.size() - 1);
}

// Adds a node under `parent`, or as a root of the scene when `parent` is negative, and returns its
// index. The parent has to be added first, because its child list is changed here.
int GltfBuilder::AddNode(const std::string& name, int parent, glm::vec3 translation, glm::quat rotation,
                         glm::vec3 scale) {
  tinygltf::Node node;
  node.name = name;
  if (translation != glm::vec3(0)) node.translation = Vec(translation);
  // glTF stores a quaternion as x, y, z, w, while the glm constructor takes w first. Parts equal
  // to the glTF default stay empty, and WorldMatrix skips them.
  if (rotation != glm::quat(1, 0, 0, 0)) node.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
  if (scale != glm::vec3(1)) node.scale = Vec(scale);
  model_.nodes.push_back(node);
  const int index = static_cast<int>(model_.nodes.size() - 1);
  // Kept in step with the node list, one entry per node. glTF nodes know only their children, so
  // WorldMatrix needs this to climb upward.
  parents_.push_back(parent);
  if (parent < 0)
    model_.scenes[0].nodes.push_back(index);
  else
    model_.nodes[parent].children.push_back(index);
  return index;
}

void GltfBuilder::SetMesh(int node, int mesh, int skin) {
  model_.nodes[node].mesh = mesh;
  model_.nodes[node].skin = skin;
}

// Climbs from the node to its root, building each local matrix as translation, then rotation, then
// scale, the order glTF prescribes.
glm::mat4 GltfBuilder::WorldMatrix(int node) const {
  glm::mat4 m(1.0f);
  for (int n = node; n >= 0; n = parents_[n]) {
    const auto& source = model_.nodes[n];
    glm::mat4 local(1.0f);
    if (!source.translation.empty())
      local = glm::translate(local, glm::vec3(source.translation[0], source.translation[1], source.translation[2]));
    if (!source.rotation.empty())
      local *= glm::mat4_cast(glm::quat(float(source.rotation[3]), float(source.rotation[0]), float(source.rotation[1]),
                                        float(source.rotation[2])));
    if (!source.scale.empty()) local = glm::scale(local, glm::vec3(source.scale[0], source.scale[1], source.scale[2]));
    // The ancestor goes on the left. A node at x = 2 below a parent at x = 1 ends as T(1) * T(2),
    // which puts its origin at x = 3.
    m = local * m;
  }
  return m;
}

int GltfBuilder::AddSkin(const std::string& name, const std::vector<int>& joints, int skeleton) {
  std::vector<glm::mat4> inverse;
  // Taken from the nodes as they stand now, so the joints and their ancestors must already be
  // placed. A joint at height 1 gets a matrix that moves points down by 1; at rest the two cancel
  // and the skin keeps its modelled shape.
  for (int j : joints) inverse.push_back(glm::inverse(WorldMatrix(j)));
  tinygltf::Skin skin;
  skin.name = name;
  skin.joints = joints;
  skin.skeleton = skeleton;
  // glm and glTF both keep matrices column by column, so the 64 bytes of each are copied as they
  // are.
  skin.inverseBindMatrices = AddAccessor(inverse.data(), inverse.size(), kFloat, TINYGLTF_TYPE_MAT4, 64, 0);
  model_.skins.push_back(skin);
  return static_cast<int>(model_.skins.size() - 1);
}

// Gives each track a sampler and a channel of its own. The key times must rise, and there must be
// one value for each time.
void GltfBuilder::AddAnimation(const std::string& name, const std::vector<Track>& tracks) {
  tinygltf::Animation animation;
  animation.name = name;
  for (const auto& track : tracks) {
    tinygltf::AnimationSampler sampler;
    sampler.input = AddAccessor(track.times.data(), track.times.size(), kFloat, TINYGLTF_TYPE_SCALAR, 4, 0, true);
    tinygltf::AnimationChannel channel;
    channel.target_node = track.node;
    // A track with rotations is written as a rotation track, even if it also holds translations.
    if (!track.rotations.empty()) {
      // Picked out by name, so the file gets x, y, z, w whatever order glm uses in memory.
      std::vector<float> xyzw;
      for (const auto& q : track.rotations) xyzw.insert(xyzw.end(), {q.x, q.y, q.z, q.w});
      sampler.output = AddAccessor(xyzw.data(), track.rotations.size(), kFloat, TINYGLTF_TYPE_VEC4, 16, 0);
      channel.target_path = "rotation";
    } else {
      sampler.output =
          AddAccessor(track.translations.data(), track.translations.size(), kFloat, TINYGLTF_TYPE_VEC3, 12, 0);
      channel.target_path = "translation";
    }
    sampler.interpolation = "LINEAR";
    animation.samplers.push_back(sampler);
    channel.sampler = static_cast<int>(animation.samplers.size() - 1);
    animation.channels.push_back(channel);
  }
  model_.animations.push_back(animation);
}

std::optional<std::string> GltfBuilder::Glb(std::string* error) const {
  tinygltf::TinyGLTF writer;
  std::ostringstream out;
  // The two flags turn pretty printing off and select the binary .glb form.
  if (!writer.WriteGltfSceneToStream(&model_, out, false, true)) {
    if (error) *error = "tinygltf could not write the model";
    return std::nullopt;
  }
  return out.str();
}

}  // namespace art
