#pragma once
// The renderer: OpenGL ES 3.0 over EGL with no window, in the gfx plugin that
// is loaded at the first Open, so a program that never draws maps no GL
// library. It draws into an offscreen framebuffer of the given size, 4x
// multisampled, and reads the picture back as RGBA rows top-down.
//
// A frame:
//   BeginFrame(clear)                       clears colour and depth
//   Begin3D(camera, lighting) ... End3D()   meshes and particles; End3D sorts and draws
//   Begin2D() ... End2D()                   quads and text in screen pixels, in order
//   EndFrame()                              hands the frame to the device
//   ReadPixels(...)                         after the passes; resolves the samples
//   or BeginRead() ... EndRead(ticket, ...)  the same, the copy going on meanwhile
// Passes may come in any order and number: a 2D pass before the 3D one is a
// background. Draw calls outside their pass are dropped (counted in stats).
// A frame goes to the device as a whole, at EndFrame (or the read or Finish
// after it, or the next BeginFrame); when it asks for exactly what the frame
// drawn before it did, with no texture, mesh or framebuffer changed since, it
// is not drawn again: the framebuffer already holds its picture. Otherwise
// only the regions where it differs from the frame before are cleared and
// drawn again (DamageTracker.h), each with the items that reach it, in their
// order; the rest of the picture stays.
//
// Textures and meshes live until released or until the renderer goes; the
// renderer and everything from it are used by one thread at a time.

#include <engine/gfx/DamageTracker.h>
#include <engine/gfx/GfxTypes.h>
#include <engine/gfx/RenderDevice.h>
#include <engine/gfx/TextPainter.h>

#include <platform/font/Font.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::gfx {

struct RenderOptions {
  int width = 0;  // pixels of the frame
  int height = 0;
  int device = -1;  // index among the EGL devices (--render-device); -1: the first that works
  int samples = 4;
  bool partialRedraw = true;  // false: every frame that changes is drawn whole
};

struct Quad {
  Rect rect;                // before the transform
  Transform2D transform;    // to screen pixels (bottom-left origin)
  Color color{1, 1, 1, 1};  // multiplies the texture
  TextureId texture = 0;    // 0: the flat colour
  Rect uv{0, 0, 1, 1};      // the part of the texture: from its top-left corner, as fractions
};

struct Particle {
  Vec3 position{0, 0, 0};  // world
  float size = 1;          // world units across
  Color color{1, 1, 1, 1};
};

struct RenderStats {
  std::size_t textures = 0;           // live, made by the caller
  std::uint64_t textureUploads = 0;   // since the renderer opened, the atlas's included
  std::size_t meshes = 0;             // live, the built-in ones included
  std::size_t quads2D = 0;            // of the last 2D pass, glyphs included
  std::size_t batches2D = 0;          // draw calls of the last 2D pass
  std::size_t meshDraws = 0;          // of the last 3D pass
  std::size_t glyphs = 0;             // in the atlas
  std::uint64_t dropped = 0;          // draw calls outside their pass
  std::uint64_t framesDrawn = 0;      // since the renderer opened
  std::uint64_t framesUnchanged = 0;  // frames not drawn again: the picture before was theirs
  std::uint64_t reads = 0;            // pictures read back
  std::uint64_t pixelsDrawn = 0;      // cleared and drawn again, since the renderer opened
  double drawnShare = 0;              // of the picture, by the last frame drawn
  std::size_t regions = 0;            // drawn by the last frame drawn; 1 for the whole
  // Of those, the 3D scene shaded again; the rest came from the scene layer.
  std::uint64_t scenePixelsDrawn = 0;
};

class Renderer {
 public:
  // Loads the plugin and makes the context and framebuffer. nullptr with a
  // sentence in *error naming what is missing.
  static std::unique_ptr<Renderer> Open(const RenderOptions& options, std::string* error);
  // The EGL devices `device` may pick among; -1 with the reason when EGL cannot list them.
  static int DeviceCount(std::string* error);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  const DeviceInfo& device() const { return device_->info(); }
  int width() const { return width_; }
  int height() const { return height_; }
  bool Resize(int width, int height, std::string* error);  // between frames

  // ---- textures (RGBA8) ----
  TextureId CreateTexture();  // draws as white until it has pixels
  // Uploads when `version` differs from the version last uploaded (or on the
  // first call), in place when the size stays. False for an unknown id or
  // unusable pixels.
  bool UpdateTexture(TextureId id, std::uint64_t version, const ImageView& image);
  void ReleaseTexture(TextureId id);  // unknown ids are ignored

  // ---- meshes ----
  MeshId CreateMesh(const MeshData& mesh);  // uploaded once; 0 when empty or an index is out of range
  // Replaces a mesh made by CreateMesh in place; false for an unknown id or unusable data.
  bool UpdateMesh(MeshId id, const MeshData& mesh);
  void ReleaseMesh(MeshId id);
  MeshId cube() const { return cube_; }
  MeshId sphere() const { return sphere_; }
  MeshId quad() const { return quad_; }

  // ---- text ----
  // The face texts are drawn with: give the one text measurement uses.
  // Without a call, the CJK face fontconfig prefers (as measurement's default).
  bool SetFont(const platform::FontFile& file, std::string* error);

  // ---- a frame ----
  void BeginFrame(const Color& clear);
  void Begin3D(const Camera3D& camera, const Lighting& lighting);
  void DrawMesh(MeshId mesh, const Material& material, const Mat4& model);
  void DrawParticles(std::span<const Particle> particles, TextureId texture = 0);  // 0: a soft round dot
  void End3D();  // opaque meshes front to back, transparent ones and particles back to front
  void Begin2D();
  void PushClip(const Rect& rect);  // screen pixels; within the clip above it
  void PopClip();
  void DrawQuad(const Quad& quad);
  void DrawText(const TextBlock& block);  // nothing without a font
  void End2D();
  // Ends the passes and hands the frame to the device. False when there was
  // nothing to draw: the frame asked for what the one before it did, or no
  // frame was begun since the last call.
  bool EndFrame();
  void Finish();  // waits for the GPU
  // The frame so far, rows top-down; `width` and `height` must be the frame's.
  bool ReadPixels(std::uint8_t* rgba, int width, int height, std::size_t stride);
  // The same without waiting for the device (see RenderDevice::BeginRead): the
  // frame so far is copied out while the caller goes on; EndRead hands it over.
  std::optional<ReadTicket> BeginRead(ReadFormat format = ReadFormat::Rgba);
  bool EndRead(const ReadTicket& ticket, std::uint8_t* rgba, int width, int height, std::size_t stride);

  RenderStats stats() const;

 private:
  Renderer(std::unique_ptr<RenderDevice> device, int width, int height, bool partial);
  bool Setup(std::string* error);
  void AddQuad(const Quad& quad);
  std::uint8_t LightsReaching(const MeshDraw& draw) const;
  // The regions the recorded frame changes (the whole picture when it cannot
  // tell); with `sceneRegions`, also those its 3D passes alone change.
  std::vector<PixelRect> Damage(std::vector<PixelRect>* sceneRegions);
  std::uint64_t StampOf(TextureId id) const;
  // The 3D passes all come before the 2D ones, and there are both: the scene
  // can be kept as a layer under the 2D passes.
  bool Layered() const;
  enum class Passes { All, Scene, Overlay };
  // The recorded passes' items that reach `region`, as `tracker` found them
  // (the frame's `damage_` for Overlay and All, `sceneDamage_` for Scene).
  void DrawRegion(const PixelRect& region, const DamageTracker& tracker, Passes passes);
  // Draws the scene again only where it changed and the rest from the layer;
  // false when the device keeps no layer (nothing is then promised of the picture).
  // Adds the pixels shaded again to `scenePixels`, those drawn again to `pixels`.
  bool DrawLayered(const std::vector<PixelRect>& regions, std::vector<PixelRect> sceneRegions,
                   std::int64_t& scenePixels, std::int64_t& pixels);
  void UploadAtlas();

  struct TextureState {
    std::uint64_t version = 0;
    std::uint64_t stamp = 0;  // a new one at each upload
    bool uploaded = false;
    bool internal = false;  // the atlas and the particle dot
  };
  enum class PassKind { None, Scene, Overlay };

  std::unique_ptr<RenderDevice> device_;
  int width_ = 0, height_ = 0;
  std::unordered_map<TextureId, TextureState> textures_;
  // A sphere around each mesh's vertices, in its own space: where it lies
  // decides its place in the drawing order.
  struct MeshBounds {
    Vec3 centre{0, 0, 0};
    float radius = 0;
    Vec3 low{0, 0, 0}, high{0, 0, 0};  // the vertices' box
    std::uint64_t stamp = 0;           // a new one at each update
  };
  static MeshBounds BoundsOf(const MeshData& mesh);
  std::unordered_map<MeshId, MeshBounds> meshes_;
  MeshId cube_ = 0, sphere_ = 0, quad_ = 0;
  TextureId dot_ = 0;
  std::vector<TextureId> atlasTextures_;
  TextPainter text_;
  bool fontTried_ = false;

  PassKind pass_ = PassKind::None;
  // The frame being made, until EndFrame: its clear and passes in order (an
  // index into scenes_ or overlays_, whose passes are kept for reuse), and
  // the bytes of everything they ask the device for.
  struct Recorded {
    bool scene;
    std::size_t index;
  };
  bool clearRecorded_ = false;
  Color clear_{0, 0, 0, 1};
  std::vector<Recorded> recorded_;
  std::vector<Pass3D> scenes_;
  std::vector<Pass2D> overlays_;
  std::size_t sceneCount_ = 0, overlayCount_ = 0;
  std::vector<std::uint8_t> signature_;
  std::vector<std::uint8_t> drawnSignature_;  // of the last whole frame drawn; empty when none counts
  bool deviceChanged_ = true;                 // a texture, mesh or the framebuffer changed since it
  Pass3D scene_;
  std::vector<std::pair<float, std::size_t>> order_;
  struct ParticleQuad {
    float depth;
    TextureId texture;
    ParticleVertex corners[4];
  };
  std::vector<ParticleQuad> particles_;
  Pass2D overlay_;
  std::vector<Rect> clips_;
  std::vector<GlyphQuad> glyphs_;
  RenderStats stats_;
  bool partial_ = true;
  std::uint64_t nextStamp_ = 1;
  DamageTracker damage_;
  DamageTracker sceneDamage_;  // of the 3D passes' items alone
  bool layerKept_ = false;     // the device's layer holds the scene of the last frame drawn
  bool layerFailed_ = false;   // the device could not make one: not asked again
  Pass3D regionScene_;
  Pass2D regionOverlay_;
};

}  // namespace engine::gfx
