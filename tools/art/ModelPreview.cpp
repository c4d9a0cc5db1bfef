/*
 * Draws a .glb model in software and saves the views as one PNG. RenderPreview reads the bytes,
 * PosedTriangles turns nodes, skins and the first morph target into coloured world-space triangles
 * once, and Draw then projects them for each camera and hands them to Fill, which keeps the
 * nearest surface in a depth buffer. The model is expected to be laid out as GltfBuilder writes
 * it, with indexed triangles and an inverse bind matrix for each joint.
 */
#include <tools/art/ModelPreview.h>

#include <tools/art/GltfBuilder.h>

#include <tiny_gltf.h>

#include <cairo.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace art {

namespace {

// One entry per node, in node order. The three parts stay separate so that an animation channel
// can replace one and leave the others at rest.
struct Pose {
  std::vector<glm::vec3> t, s;
  std::vector<glm::quat> r;
};

// Element `i` of a float accessor (normalised integers are not used here).
template <typename T>
T Read(const tinygltf::Model& m, int accessor, std::size_t i) {
  const auto& a = m.accessors[accessor];
  const auto& v = m.bufferViews[a.bufferView];
  const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
  const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
  // A stride of zero means the elements are packed: three floats step 12 bytes.
  const std::size_t stride = v.byteStride ? v.byteStride : std::size_t(components * componentSize);
  const unsigned char* p = m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset + i * stride;
  T out{};
  // Stops at the smaller of the two component counts, so `out` is not overrun. `T` must consist of
  // floats alone.
  for (int c = 0; c < components && c < int(sizeof(T) / sizeof(float)); ++c) {
    float value = 0;
    switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&value, p + c * 4, 4); break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: value = p[c]; break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t u;
        std::memcpy(&u, p + c * 2, 2);
        value = u;
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        std::uint32_t u;
        std::memcpy(&u, p + c * 4, 4);
        value = float(u);
        break;
      }
      default: break;
    }
    reinterpret_cast<float*>(&out)[c] = value;
  }
  return out;
}

Pose RestPose(const tinygltf::Model& m) {
  Pose pose;
  for (const auto& n : m.nodes) {
    pose.t.push_back(n.translation.empty() ? glm::vec3(0)
                                           : glm::vec3(n.translation[0], n.translation[1], n.translation[2]));
    pose.s.push_back(n.scale.empty() ? glm::vec3(1) : glm::vec3(n.scale[0], n.scale[1], n.scale[2]));
    pose.r.push_back(n.rotation.empty() ? glm::quat(1, 0, 0, 0)
                                        : glm::quat(float(n.rotation[3]), float(n.rotation[0]), float(n.rotation[1]),
                                                    float(n.rotation[2])));
  }
  return pose;
}

// Overwrites the parts of `pose` that the named animation drives. A name that matches nothing
// leaves the rest pose.
void Animate(const tinygltf::Model& m, const std::string& name, float time, Pose& pose) {
  for (const auto& a : m.animations) {
    if (a.name != name) continue;
    for (const auto& c : a.channels) {
      const auto& s = a.samplers[c.sampler];
      const std::size_t count = m.accessors[s.input].count;
      // Finds the key at or before `time`, stopping early enough that a next key exists. With keys
      // at 0, 1 and 2, time 1.5 gives k = 1 and f = 0.5. Time 5 also gives k = 1, and the clamp
      // makes f = 1, which holds the last key.
      std::size_t k = 0;
      while (k + 2 < count && Read<float>(m, s.input, k + 1) <= time) ++k;
      const float t0 = Read<float>(m, s.input, k), t1 = Read<float>(m, s.input, std::min(k + 1, count - 1));
      // A single key makes both times equal, and f = 0 then avoids a division by zero.
      const float f = t1 > t0 ? std::clamp((time - t0) / (t1 - t0), 0.0f, 1.0f) : 0.0f;
      if (c.target_path == "rotation") {
        const glm::vec4 a0 = Read<glm::vec4>(m, s.output, k),
                        a1 = Read<glm::vec4>(m, s.output, std::min(k + 1, count - 1));
        pose.r[c.target_node] = glm::slerp(glm::quat(a0.w, a0.x, a0.y, a0.z), glm::quat(a1.w, a1.x, a1.y, a1.z), f);
      } else if (c.target_path == "translation") {
        pose.t[c.target_node] =
            glm::mix(Read<glm::vec3>(m, s.output, k), Read<glm::vec3>(m, s.output, std::min(k + 1, count - 1)), f);
      }
    }
  }
}

struct Triangle {
  glm::vec3 p[3];
  glm::vec3 colour;
};

std::vector<Triangle> PosedTriangles(const tinygltf::Model& m, const PreviewPose& options) {
  Pose pose = RestPose(m);
  if (!options.animation.empty()) Animate(m, options.animation, options.time, pose);
  std::vector<glm::mat4> world(m.nodes.size(), glm::mat4(1));
  // A std::function, because the lambda has to call itself. Each parent's matrix is finished
  // before its children use it.
  std::function<void(int, const glm::mat4&)> walk = [&](int n, const glm::mat4& parent) {
    world[n] = parent * glm::translate(glm::mat4(1), pose.t[n]) * glm::mat4_cast(pose.r[n]) *
               glm::scale(glm::mat4(1), pose.s[n]);
    for (int c : m.nodes[n].children) walk(c, world[n]);
  };
  for (int root : m.scenes[0].nodes) walk(root, glm::mat4(1));

  std::vector<Triangle> out;
  for (std::size_t n = 0; n < m.nodes.size(); ++n) {
    const auto& node = m.nodes[n];
    if (node.mesh < 0) continue;
    std::vector<glm::mat4> joints;
    if (node.skin >= 0) {
      const auto& skin = m.skins[node.skin];
      for (std::size_t j = 0; j < skin.joints.size(); ++j) {
        // Column-major, as glm keeps it.
        glm::mat4 inverse;
        const auto& a = m.accessors[skin.inverseBindMatrices];
        const auto& v = m.bufferViews[a.bufferView];
        std::memcpy(&inverse[0][0], m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset + j * 64, 64);
        // The inverse bind matrix brings a vertex into the joint's own frame, and the joint's
        // posed matrix carries it back out. In the bind pose they cancel.
        joints.push_back(world[skin.joints[j]] * inverse);
      }
    }
    for (const auto& prim : m.meshes[node.mesh].primitives) {
      const int position = prim.attributes.at("POSITION");
      const std::size_t count = m.accessors[position].count;
      std::vector<glm::vec3> posed(count);
      for (std::size_t i = 0; i < count; ++i) {
        // The morph offset is added before skinning because it is given in the unposed mesh's
        // frame; the opened mouth then moves with its joints.
        glm::vec3 p = Read<glm::vec3>(m, position, i);
        if (!prim.targets.empty() && options.mouthOpen != 0.0f)
          p += options.mouthOpen * Read<glm::vec3>(m, prim.targets[0].at("POSITION"), i);
        // A skinned vertex is placed by its joints alone and the mesh node's own transform is not
        // applied, as glTF specifies.
        if (!joints.empty()) {
          const glm::vec4 j = Read<glm::vec4>(m, prim.attributes.at("JOINTS_0"), i);
          const glm::vec4 w = Read<glm::vec4>(m, prim.attributes.at("WEIGHTS_0"), i);
          glm::mat4 skinMatrix(0);
          // The joint numbers come back from Read as floats and index the list built above, in the
          // order of the skin's joints.
          for (int k = 0; k < 4; ++k) skinMatrix += w[k] * joints[static_cast<std::size_t>(j[k])];
          posed[i] = glm::vec3(skinMatrix * glm::vec4(p, 1));
        } else {
          posed[i] = glm::vec3(world[n] * glm::vec4(p, 1));
        }
      }
      glm::vec3 colour(0.8f);
      if (prim.material >= 0) {
        const auto& mat = m.materials[prim.material];
        const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
        // Textures are not sampled, so a textured surface shows its base colour factor. The
        // brighter of this and the emission is taken per channel, which keeps dark glowing
        // surfaces visible.
        colour = glm::vec3(f[0], f[1], f[2]);
        if (mat.emissiveFactor.size() == 3)
          colour = glm::max(colour, glm::vec3(mat.emissiveFactor[0], mat.emissiveFactor[1], mat.emissiveFactor[2]));
      }
      const std::size_t indexCount = m.accessors[prim.indices].count;
      for (std::size_t i = 0; i + 2 < indexCount; i += 3) {
        Triangle t;
        // Indices also pass through a float, which is exact up to 16777216.
        for (int k = 0; k < 3; ++k) t.p[k] = posed[static_cast<std::size_t>(Read<float>(m, prim.indices, i + k))];
        t.colour = colour;
        out.push_back(t);
      }
    }
  }
  return out;
}

// Fills one triangle whose corners are in pixels, with depth in z. `depth` and `rgb` are both size
// x size, row by row from the top.
void Fill(std::array<glm::vec3, 3> s, glm::vec3 colour, int size, std::vector<float>& depth,
          std::vector<glm::vec3>& rgb) {
  // Twice the signed area. Dividing the weights by it makes them positive inside the triangle
  // whichever way its corners turn, and a triangle seen edge-on is dropped before that division.
  const float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[1].y - s[0].y) * (s[2].x - s[0].x);
  if (std::fabs(area) < 1e-9f) return;
  // The bounding box is cut to the picture, which keeps the index into both buffers in range.
  const int x0 = std::max(0, int(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
  const int x1 = std::min(size - 1, int(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
  const int y0 = std::max(0, int(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
  const int y1 = std::min(size - 1, int(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Sampled at the pixel's centre.
      const float px = x + 0.5f, py = y + 0.5f;
      const float w0 = ((s[1].x - px) * (s[2].y - py) - (s[1].y - py) * (s[2].x - px)) / area;
      const float w1 = ((s[2].x - px) * (s[0].y - py) - (s[2].y - py) * (s[0].x - px)) / area;
      const float w2 = 1 - w0 - w1;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      // Depth after the perspective divide is linear across the screen, so plain weights give the
      // right value.
      const float z = w0 * s[0].z + w1 * s[1].z + w2 * s[2].z;
      const std::size_t i = std::size_t(y) * size + x;
      // Smaller is nearer. At equal depth the triangle drawn first stays.
      if (z < depth[i]) {
        depth[i] = z;
        rgb[i] = colour;
      }
    }
  }
}

// Draws into `rgb` (size x size) from one camera; triangles facing away are
// skipped, as a renderer culling back faces would.
void Draw(const std::vector<Triangle>& triangles, const PreviewCamera& camera, int size, std::vector<glm::vec3>& rgb) {
  const glm::mat4 view = glm::lookAtRH(camera.eye, camera.target, glm::vec3(0, 1, 0));
  // The aspect ratio is 1 because each view is square, and the near distance matches kNear below.
  // This form maps depth to -1 to 1.
  const glm::mat4 proj = glm::perspectiveRH_NO(glm::radians(camera.fovDegrees), 1.0f, 0.05f, 100.0f);
  std::vector<float> depth(std::size_t(size) * size, std::numeric_limits<float>::max());
  // Paints a grey backdrop, lighter at the top. It also wipes the previous camera's view, as the
  // caller reuses `rgb`.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      rgb[std::size_t(y) * size + x] = glm::mix(glm::vec3(0.82f), glm::vec3(0.55f), float(y) / size);
  // The light comes from above and from the viewer's side, so it moves with the camera and lights
  // the faces in view.
  const glm::vec3 light = glm::normalize(glm::vec3(0.4f, 0.8f, 0.0f) + glm::normalize(camera.eye - camera.target));
  for (const auto& t : triangles) {
    const glm::vec3 normal = glm::cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
    if (glm::length(normal) < 1e-12f) continue;
    if (glm::dot(normal, camera.eye - t.p[0]) <= 0) continue;
    // Brightness runs from 0.35 for faces turned away from the light to 1 for faces square to it.
    const float shade = 0.35f + 0.65f * std::max(0.0f, glm::dot(glm::normalize(normal), light));
    const glm::vec3 colour = glm::min(t.colour * shade, glm::vec3(1));
    // Clipped at the near plane (view space looks down -z), then drawn as a fan.
    constexpr float kNear = 0.05f;
    std::vector<glm::vec3> polygon, clipped;
    for (const auto& p : t.p) polygon.push_back(glm::vec3(view * glm::vec4(p, 1)));
    for (std::size_t k = 0; k < polygon.size(); ++k) {
      const glm::vec3 a = polygon[k], b = polygon[(k + 1) % polygon.size()];
      const bool aIn = a.z <= -kNear, bIn = b.z <= -kNear;
      if (aIn) clipped.push_back(a);
      // Adds the point where an edge crosses the near plane. From z = 0 to z = -0.1 the factor is
      // 0.5, the middle of the edge. Cutting off one corner leaves four points, and a triangle
      // wholly in front of the plane leaves none.
      if (aIn != bIn) clipped.push_back(a + (b - a) * ((-kNear - a.z) / (b.z - a.z)));
    }
    std::vector<glm::vec3> screen;
    for (const auto& v : clipped) {
      // After clipping, w is at least about 0.05, so the divisions below neither hit zero nor flip
      // the picture.
      const glm::vec4 c = proj * glm::vec4(v, 1);
      // y is turned over because picture rows run downward: a projected y of 1 lands on row 0.
      screen.push_back(glm::vec3((c.x / c.w + 1) * 0.5f * size, (1 - c.y / c.w) * 0.5f * size, c.z / c.w));
    }
    for (std::size_t k = 1; k + 1 < screen.size(); ++k)
      Fill({screen[0], screen[k], screen[k + 1]}, colour, size, depth, rgb);
  }
}
}  // namespace

bool RenderPreview(const std::string& glb, const PreviewPose& pose, const std::vector<PreviewCamera>& cameras, int size,
                   const std::string& pngPath, std::string* error) {
  tinygltf::Model model;
  if (!ReadGlb(glb, &model, error)) return false;
  const auto triangles = PosedTriangles(model, pose);
  constexpr int kSamples = 2;
  // Each view is drawn at twice the size, and blocks of 2 x 2 samples are averaged to smooth the
  // edges.
  const int big = size * kSamples;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size * int(cameras.size()), size);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<glm::vec3> rgb(std::size_t(big) * big);
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    Draw(triangles, cameras[c], big, rgb);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        glm::vec3 sum(0);
        for (int sy = 0; sy < kSamples; ++sy)
          for (int sx = 0; sx < kSamples; ++sx) sum += rgb[std::size_t(y * kSamples + sy) * big + x * kSamples + sx];
        // Averaged while still linear, before the conversion below, so edge pixels get the right
        // brightness.
        sum /= float(kSamples * kSamples);
        // Linear colours to sRGB.
        auto channel = [](float v) {
          // A plain 2.2 power stands for the sRGB curve: 0.5 becomes 186. Clamping first keeps the
          // result within one byte.
          return static_cast<std::uint32_t>(std::lround(255 * std::pow(std::clamp(v, 0.0f, 1.0f), 1 / 2.2f)));
        };
        // Cairo's RGB24 pixel is a 32-bit number in native byte order with red in bits 16 to 23,
        // so copying the whole number suits either byte order.
        const std::uint32_t value = channel(sum.r) << 16 | channel(sum.g) << 8 | channel(sum.b);
        // The stride is in bytes and may exceed the visible width; `c * size` moves to this
        // camera's part of the row.
        std::memcpy(pixels + y * stride + (c * size + x) * 4, &value, 4);
      }
    }
  }
  // Cairo has to be told that the pixels were changed directly, or it may use stale content.
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok && error) *error = "'" + pngPath + "' could not be written";
  return ok;
}

}  // namespace art
