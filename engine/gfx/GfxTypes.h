#pragma once
// The values the renderer draws from. Nothing here touches GL: the program
// builds these on its own side and the gfx plugin consumes them.
//
// Spaces: 2D is screen pixels from the bottom-left corner, as the engine's UI.
// 3D is the engine's world: x right, y up, z forward from a camera (left-handed).
// Pictures are RGBA8 rows top-down; texture coordinates (0, 0) are the picture's
// top-left corner, as in glTF.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::gfx {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Mat4 = glm::mat4;
using Quat = glm::quat;
using Color = glm::vec4;  // r, g, b, a in 0..1, drawn as given (no sRGB conversion)

using TextureId = std::uint32_t;  // 0: none (draws as white)
using MeshId = std::uint32_t;     // 0: none

// What a read-back hands out. Rgba: RGBA8 rows top-down. Yuv420: planar
// 4:2:0 as an H.264 encoder takes it, BT.709 limited range (Y 16..235, U and
// V 16..240), tightly packed top-down: the Y plane (width x height), then U
// and V (each ceil(width / 2) x ceil(height / 2)); each chroma sample is the
// mean of its 2 x 2 block of pixels (an edge block of an odd side repeats
// the last column or row).
enum class ReadFormat { Rgba, Yuv420 };

// The bytes a picture of that size takes in `format`.
inline std::size_t ReadBytes(ReadFormat format, int width, int height) {
  const auto w = static_cast<std::size_t>(std::max(width, 0)), h = static_cast<std::size_t>(std::max(height, 0));
  if (format == ReadFormat::Rgba) return w * h * 4;
  return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

// A read-back under way (RenderDevice::BeginRead): the frame of that size, in
// one of the device's read buffers, valid until the framebuffer is resized.
struct ReadTicket {
  int slot = 0;
  std::uint64_t generation = 0;
  int width = 0;
  int height = 0;
  ReadFormat format = ReadFormat::Rgba;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the bottom-left corner
  float right() const { return x + width; }
  float top() const { return y + height; }
};

// Whole pixels of the framebuffer, from its bottom-left corner.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// Pixels held by the caller; valid for the call that takes them.
struct ImageView {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;  // bytes from one row to the next; 0: width * 4
  const std::uint8_t* rgba = nullptr;
};

// An affine map of the plane: p' = (a c; b d) p + (tx, ty).
struct Transform2D {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // This map after `first`.
  Transform2D operator*(const Transform2D& first) const {
    return {a * first.a + c * first.b, b * first.a + d * first.b,        a * first.c + c * first.d,
            b * first.c + d * first.d, a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
  }
  static Transform2D Translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static Transform2D Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
  // Counter-clockwise by `degrees` about `pivot`.
  static Transform2D Rotation(float degrees, Vec2 pivot = {0, 0});
};

// ---- 2D ----

struct Vertex2D {
  Vec2 position;  // screen pixels
  Vec2 uv;
  Color color;
};

// Quads [firstQuad, firstQuad + quadCount) share a texture and a clip.
struct Batch2D {
  TextureId texture = 0;
  bool clipped = false;
  int clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;  // pixels, bottom-left origin
  std::uint32_t firstQuad = 0;
  std::uint32_t quadCount = 0;
};

struct Pass2D {
  std::vector<Vertex2D> vertices;  // four per quad: bottom-left, bottom-right, top-right, top-left
  std::vector<Batch2D> batches;    // in drawing order
};

// ---- 3D ----

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;  // triangles, counter-clockwise seen from the front
};

struct Material {
  Color baseColor{1, 1, 1, 1};  // multiplies the texture
  TextureId baseColorTexture = 0;
  float metallic = 0;
  float roughness = 0.5f;
  Color emissive{0, 0, 0, 0};  // added after lighting
  bool transparent = false;    // alpha-blended, drawn after the opaque, back to front
  bool doubleSided = false;    // false: back faces are culled
  bool unlit = false;          // base colour as is (a video screen)
};

enum class LightKind : std::uint8_t { Directional, Point, Spot };

struct Light3D {
  LightKind kind = LightKind::Directional;
  Vec3 position{0, 0, 0};
  Vec3 direction{0, 0, 1};  // where the light shines (directional, spot)
  Color color{1, 1, 1, 1};
  float intensity = 1;
  float range = 10;           // point and spot: no light beyond
  float spotAngle = 30;       // full cone, degrees
  float innerSpotAngle = 20;  // full cone of full strength, degrees
};

struct Lighting {
  Color ambient{0.2f, 0.2f, 0.2f, 1};
  std::vector<Light3D> lights;  // the first kMaxLights are used
  static constexpr std::size_t kMaxLights = 8;
};

struct Camera3D {
  Mat4 view{1};
  Mat4 projection{1};
  Vec3 position{0, 0, 0};

  // A camera at `position` turned by `rotation`, looking along its +z, as the
  // engine's Camera: vertical field of view in degrees.
  static Camera3D Perspective(Vec3 position, Quat rotation, float fovYDegrees, float aspect, float nearPlane,
                              float farPlane);
  // `halfHeight`: half the view's height in world units.
  static Camera3D Orthographic(Vec3 position, Quat rotation, float halfHeight, float aspect, float nearPlane,
                               float farPlane);
};

struct MeshDraw {
  MeshId mesh = 0;
  Material material;
  Mat4 model{1};
  // Bit i: the pass's light i may reach the mesh; a light left out would add
  // nothing to any of its fragments.
  std::uint8_t lights = 0xff;
};

struct ParticleVertex {
  Vec3 position;  // world
  Vec2 uv;
  Color color;
};

struct ParticleBatch {
  TextureId texture = 0;
  std::uint32_t firstQuad = 0;
  std::uint32_t quadCount = 0;
};

struct Pass3D {
  Camera3D camera;
  Lighting lighting;
  std::vector<MeshDraw> draws;                   // drawn in this order; blending as each material says
  std::vector<ParticleVertex> particleVertices;  // four per quad, as Pass2D
  std::vector<ParticleBatch> particleBatches;    // after the meshes, blended, no depth writes
};

}  // namespace engine::gfx
