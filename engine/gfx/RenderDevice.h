#pragma once
// What the gfx plugin offers: a device that draws prepared passes into an
// offscreen, multisampled framebuffer and reads the picture back. The
// Renderer (Renderer.h) is the API to use; it batches, sorts and keeps track
// of texture versions, and hands the device finished passes. Both sides are
// built from this tree with the same compiler, so the table passes C++ types;
// the entry's name carries the table's version. A device is used by one
// thread at a time.

#include <engine/gfx/GfxTypes.h>

#include <memory>
#include <optional>
#include <string>

namespace engine::gfx {

struct DeviceOptions {
  int width = 0;
  int height = 0;
  int device = -1;  // index among the EGL devices; -1: the first that works
  int samples = 4;  // fewer when the driver has fewer
};

struct DeviceInfo {
  std::string renderer;  // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"
  std::string display;   // the EGL device or platform it runs on
  int samples = 0;
};

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;

  virtual const DeviceInfo& info() const = 0;
  // A new framebuffer size (contents undefined until the next Clear).
  virtual bool Resize(int width, int height, std::string* error) = 0;

  virtual TextureId CreateTexture() = 0;
  // Replaces the pixels; the same size updates the storage in place.
  virtual bool UploadTexture(TextureId id, const ImageView& image) = 0;
  virtual void ReleaseTexture(TextureId id) = 0;
  virtual MeshId CreateMesh(const MeshData& mesh) = 0;  // 0 when empty or out of memory
  // Replaces the mesh's vertices and indices, keeping its id.
  virtual bool UpdateMesh(MeshId id, const MeshData& mesh) = 0;
  virtual void ReleaseMesh(MeshId id) = 0;

  // Limits Clear and Draw to `region` until the next call; nullopt: the
  // whole framebuffer. A read resolves only the regions drawn since the read
  // before (the whole picture after a resize), keeping the rest as it was.
  virtual void Restrict(std::optional<PixelRect> region) = 0;
  // Clears colour and depth of the framebuffer, or of the region drawn to.
  virtual void Clear(const Color& color) = 0;
  virtual void Draw(const Pass3D& pass) = 0;
  virtual void Draw(const Pass2D& pass) = 0;
  // The scene layer: a single-sampled copy of what the 3D passes drew, so a
  // region where only the 2D passes changed is redrawn from it instead of
  // shading the scene again. StoreLayer resolves the region drawn to (or the
  // whole framebuffer) into the layer, false when no layer can be made;
  // DrawLayer covers that region with the layer as it was stored.
  virtual bool StoreLayer() = 0;
  virtual void DrawLayer() = 0;
  virtual void Finish() = 0;  // waits until everything drawn is done
  // Resolves the samples and copies the picture, rows top-down. False when the
  // buffer does not hold width x height or the size is not the framebuffer's.
  virtual bool ReadPixels(std::uint8_t* rgba, int width, int height, std::size_t stride) = 0;

  // Read-back that does not wait: BeginRead resolves the samples and starts the
  // copy into one of kReadSlots buffers of the device, and returns at once;
  // EndRead waits for that copy (by then usually done, while the next frame
  // was drawn) and hands out the rows top-down. Reads end in the order they
  // began; at most kReadSlots are open. A resize ends every open read (their
  // EndRead is false).
  // A Yuv420 read converts the picture on the device, so a third of the bytes
  // come back; its EndRead fills ReadBytes(Yuv420, width, height) bytes at
  // `pixels` and takes `stride` == width.
  static constexpr int kReadSlots = 3;
  virtual std::optional<ReadTicket> BeginRead(ReadFormat format) = 0;
  virtual bool EndRead(const ReadTicket& ticket, std::uint8_t* pixels, int width, int height, std::size_t stride) = 0;
};

struct GfxPlugin {
  std::unique_ptr<RenderDevice> (*open)(const DeviceOptions& options, std::string* error);
  int (*deviceCount)(std::string* error);  // EGL devices there are; -1 when EGL cannot say
};

inline constexpr char kGfxPluginName[] = "gfx";
inline constexpr char kGfxPluginEntry[] = "vstudio_gfx_plugin_3";
using GfxPluginEntry = const GfxPlugin* (*)();

// The plugin's table, loaded on first use; nullptr with the reason in *error.
const GfxPlugin* LoadGfxPlugin(std::string* error);

}  // namespace engine::gfx
