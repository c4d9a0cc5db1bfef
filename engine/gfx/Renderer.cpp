/*
 * Records a frame's passes first and decides in EndFrame how little of them to draw. The draw
 * calls gather into the open pass; End3D sorts it, End2D closes it, and both add its bytes to the
 * frame's signature. EndFrame skips a frame whose signature matches the one last drawn; otherwise
 * Damage finds the regions that changed and only these are redrawn, over a stored copy of the
 * scene where the order of passes allows it. Stamps and deviceChanged_ show when the content
 * behind an unchanged id is new. Finish, ReadPixels and BeginRead end the frame before they go on.
 */
#include <engine/gfx/Renderer.h>

#include <engine/gfx/Primitives.h>

#include <platform/loader/PluginLoader.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace engine::gfx {

namespace {

constexpr char kPackagesHint[] =
    "Rendering needs OpenGL ES 3.0 through EGL (on a machine without a GPU, Mesa's llvmpipe: the Debian "
    "packages libegl1, libgles2, libegl-mesa0 and libgl1-mesa-dri)";

constexpr int kDotSize = 32;

std::vector<std::uint8_t> SoftDot() {
  // White throughout, with only the alpha varying, so the particle's colour alone tints the dot.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kDotSize) * kDotSize * 4, 255);
  for (int y = 0; y < kDotSize; ++y)
    for (int x = 0; x < kDotSize; ++x) {
      // Measured at pixel centres and scaled to -1..1: column 0 gives -0.96875 and column 31 gives
      // 0.96875, so the dot is symmetric.
      const float dx = (static_cast<float>(x) + 0.5f) / kDotSize * 2 - 1;
      const float dy = (static_cast<float>(y) + 0.5f) / kDotSize * 2 - 1;
      const float r = std::sqrt(dx * dx + dy * dy);
      // Full alpha out to 0.4 of the radius, then a smooth step down to none at 1. At r = 0.7, t
      // is about 0.5 and the alpha about half.
      const float t = std::clamp((r - 0.4f) / 0.6f, 0.0f, 1.0f);
      rgba[(static_cast<std::size_t>(y) * kDotSize + x) * 4 + 3] =
          static_cast<std::uint8_t>(std::lround(255 * (1 - t * t * (3 - 2 * t))));
    }
  return rgba;
}

Rect Intersect(const Rect& a, const Rect& b) {
  const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  // Rectangles apart give a size of zero, not a negative one: 0..10 and 20..30 meet in x = 20 with
  // width 0, and a further intersection stays empty.
  return {x, y, std::max(0.0f, std::min(a.right(), b.right()) - x), std::max(0.0f, std::min(a.top(), b.top()) - y)};
}

}  // namespace

// The vertices' box, its centre and the distance from it to the farthest vertex.
Renderer::MeshBounds Renderer::BoundsOf(const MeshData& mesh) {
  MeshBounds b;
  // Needs at least one vertex. CreateMesh asks for the bounds only after the device has made the
  // mesh, which it does not do for an empty one.
  b.low = b.high = mesh.vertices.front().position;
  for (const MeshVertex& v : mesh.vertices) {
    b.low = glm::min(b.low, v.position);
    b.high = glm::max(b.high, v.position);
  }
  b.centre = (b.low + b.high) * 0.5f;
  // Taken from the vertices and not from the box's corners, which gives a tighter sphere: about
  // 0.5 for the built-in sphere, where half its box's diagonal would be about 0.87.
  float r2 = 0;
  for (const MeshVertex& v : mesh.vertices) {
    const Vec3 d = v.position - b.centre;
    r2 = std::max(r2, glm::dot(d, d));
  }
  b.radius = std::sqrt(r2);
  return b;
}

namespace {

// Appends the values a pass hands the device, field by field (no padding
// bytes), so that two frames asking for the same thing give the same bytes.
class SignatureWriter {
 public:
  explicit SignatureWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  template <class T>
  void Value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes(&v, sizeof v);
  }
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }
  template <class T>
  void Array(const std::vector<T>& items) {
    // The count goes first, so that items at the end of one array cannot be mistaken for the start
    // of the next.
    Value(items.size());
    if (!items.empty()) Bytes(items.data(), items.size() * sizeof(T));
  }

  void Scene(const Pass3D& pass) {
    // Tells a 3D pass from a 2D one, which starts with 2.
    Value(std::uint8_t{3});
    Value(pass.camera.view);
    Value(pass.camera.projection);
    Value(pass.camera.position);
    Value(pass.lighting.ambient);
    Value(pass.lighting.lights.size());
    for (const Light3D& l : pass.lighting.lights) {
      Value(l.kind);
      Value(l.position);
      Value(l.direction);
      Value(l.color);
      Value(l.intensity);
      Value(l.range);
      Value(l.spotAngle);
      Value(l.innerSpotAngle);
    }
    Value(pass.draws.size());
    // The mask d.lights is left out: End3D derives it from the lights, the model matrix and the
    // mesh's bounds, and an updated mesh sets deviceChanged_. A field added to MeshDraw or
    // Material must be written here, or a change in it alone would pass for an unchanged frame.
    for (const MeshDraw& d : pass.draws) {
      Value(d.mesh);
      Value(d.model);
      const Material& m = d.material;
      Value(m.baseColor);
      Value(m.baseColorTexture);
      Value(m.metallic);
      Value(m.roughness);
      Value(m.emissive);
      Value(m.transparent);
      Value(m.doubleSided);
      Value(m.unlit);
    }
    // Exact sizes mean no padding, so these arrays can be copied as raw bytes. Structs with bools
    // or small enums may have padding of undefined content, which would make equal frames look
    // different.
    static_assert(sizeof(ParticleVertex) == 9 * sizeof(float) && sizeof(ParticleBatch) == 3 * sizeof(std::uint32_t));
    Array(pass.particleVertices);
    Array(pass.particleBatches);
  }

  void Overlay(const Pass2D& pass) {
    Value(std::uint8_t{2});
    static_assert(sizeof(Vertex2D) == 8 * sizeof(float));
    Array(pass.vertices);
    Value(pass.batches.size());
    for (const Batch2D& b : pass.batches) {
      Value(b.texture);
      Value(b.clipped);
      Value(b.clipX);
      Value(b.clipY);
      Value(b.clipWidth);
      Value(b.clipHeight);
      Value(b.firstQuad);
      Value(b.quadCount);
    }
  }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace

const GfxPlugin* LoadGfxPlugin(std::string* error) {
  void* entry = platform::PluginEntry(kGfxPluginName, kGfxPluginEntry, error);
  return entry ? reinterpret_cast<GfxPluginEntry>(entry)() : nullptr;
}

int Renderer::DeviceCount(std::string* error) {
  std::string why;
  const GfxPlugin* plugin = LoadGfxPlugin(&why);
  if (!plugin) {
    // Without the plugin the answer is -1 and the error names the packages; with it, the plugin's
    // own answer and error are passed on.
    if (error) *error = std::string(kPackagesHint) + "; " + why + ".";
    return -1;
  }
  return plugin->deviceCount(error);
}

std::unique_ptr<Renderer> Renderer::Open(const RenderOptions& options, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Renderer> {
    if (error) *error = why;
    return nullptr;
  };
  if (options.width < 1 || options.height < 1)
    return fail("A frame of " + std::to_string(options.width) + " x " + std::to_string(options.height) +
                " pixels cannot be drawn.");
  std::string why;
  const GfxPlugin* plugin = LoadGfxPlugin(&why);
  if (!plugin) return fail(std::string(kPackagesHint) + "; " + why + ".");
  // Checked before opening so that the message can say how many devices there are. With 2 devices,
  // 0 and 1 pass and 2 fails; a count of -1, when EGL cannot say, leaves the decision to open.
  if (options.device >= 0) {
    const int count = plugin->deviceCount(&why);
    if (count >= 0 && options.device >= count)
      return fail("There is no EGL device " + std::to_string(options.device) + "; there " +
                  (count == 1 ? "is 1 device" : "are " + std::to_string(count) + " devices") + ", from 0.");
  }
  auto device = plugin->open({options.width, options.height, options.device, options.samples}, &why);
  if (!device) return fail(std::string(kPackagesHint) + "; no EGL display or context can be made: " + why + ".");
  std::unique_ptr<Renderer> renderer(
      new Renderer(std::move(device), options.width, options.height, options.partialRedraw));
  if (!renderer->Setup(&why)) return fail("The renderer cannot start: " + why + ".");
  return renderer;
}

Renderer::Renderer(std::unique_ptr<RenderDevice> device, int width, int height, bool partial)
    : device_(std::move(device)), width_(width), height_(height), partial_(partial) {}

Renderer::~Renderer() = default;

bool Renderer::Setup(std::string* error) {
  cube_ = CreateMesh(MakeCube());
  sphere_ = CreateMesh(MakeSphere());
  quad_ = CreateMesh(MakeQuad());
  dot_ = CreateTexture();
  const std::vector<std::uint8_t> dot = SoftDot();
  // A texture id of 0 is caught here too, since UpdateTexture finds no entry for it.
  if (!cube_ || !sphere_ || !quad_ || !UpdateTexture(dot_, 1, {kDotSize, kDotSize, 0, dot.data()})) {
    if (error) *error = "the built-in meshes cannot be uploaded";
    return false;
  }
  // Marked as the renderer's own: ReleaseTexture leaves it alone and stats does not count it.
  textures_[dot_].internal = true;
  return true;
}

bool Renderer::Resize(int width, int height, std::string* error) {
  // All that is known about the last picture is dropped before the device is asked, so after a
  // failed resize too the next frame is drawn whole. The size changes only on success.
  deviceChanged_ = true;
  damage_.Forget();
  layerKept_ = false;
  if (!device_->Resize(width, height, error)) return false;
  width_ = width;
  height_ = height;
  return true;
}

TextureId Renderer::CreateTexture() {
  const TextureId id = device_->CreateTexture();
  if (id) textures_[id] = {};
  return id;
}

bool Renderer::UpdateTexture(TextureId id, std::uint64_t version, const ImageView& image) {
  auto it = textures_.find(id);
  if (it == textures_.end()) return false;
  // The version is the caller's word for the content; with the same number the pixels are not
  // looked at. The uploaded flag lets the first upload through whatever number the caller starts
  // from.
  if (it->second.uploaded && it->second.version == version) return true;
  // Set before the call, so that a failed upload also keeps the next frame from counting as
  // unchanged.
  deviceChanged_ = true;
  if (!device_->UploadTexture(id, image)) return false;
  it->second.uploaded = true;
  it->second.version = version;
  // Damage puts this stamp into the key of whatever uses the texture, so those items count as
  // changed though their id is the same. Meshes draw from the same counter.
  it->second.stamp = nextStamp_++;
  ++stats_.textureUploads;
  return true;
}

void Renderer::ReleaseTexture(TextureId id) {
  auto it = textures_.find(id);
  if (it == textures_.end() || it->second.internal) return;
  deviceChanged_ = true;
  device_->ReleaseTexture(id);
  textures_.erase(it);
}

MeshId Renderer::CreateMesh(const MeshData& mesh) {
  const MeshId id = device_->CreateMesh(mesh);
  if (id) {
    meshes_[id] = BoundsOf(mesh);
    meshes_[id].stamp = nextStamp_++;
  }
  return id;
}

bool Renderer::UpdateMesh(MeshId id, const MeshData& mesh) {
  auto it = meshes_.find(id);
  // The built-in meshes are shared by all who draw them and cannot be replaced.
  if (id == cube_ || id == sphere_ || id == quad_ || it == meshes_.end()) return false;
  deviceChanged_ = true;
  if (!device_->UpdateMesh(id, mesh)) return false;
  it->second = BoundsOf(mesh);
  it->second.stamp = nextStamp_++;
  return true;
}

void Renderer::ReleaseMesh(MeshId id) {
  // Unknown ids, 0 among them, erase nothing and end here, so callers need not check before
  // releasing.
  if (id == cube_ || id == sphere_ || id == quad_ || meshes_.erase(id) == 0) return;
  deviceChanged_ = true;
  device_->ReleaseMesh(id);
}

bool Renderer::SetFont(const platform::FontFile& file, std::string* error) {
  // Set even if the file is refused, so DrawText will not look for a font of its own afterwards.
  fontTried_ = true;
  return text_.SetFont(file, error);
}

void Renderer::BeginFrame(const Color& clear) {
  // Has to come before StartFrame: ending an open 2D pass uploads the atlas pages its quads point
  // into, and StartFrame may wipe them.
  EndFrame();
  text_.atlas().StartFrame();
  clearRecorded_ = true;
  clear_ = clear;
  SignatureWriter(signature_).Value(clear);
}

bool Renderer::EndFrame() {
  if (pass_ == PassKind::Scene) End3D();
  if (pass_ == PassKind::Overlay) End2D();
  // Nothing recorded since the last call, as when ReadPixels follows EndFrame: the picture stays
  // and no counter moves.
  if (!clearRecorded_ && recorded_.empty()) return false;
  // Passes without a clear draw over what is there, so only a whole frame can stand for another.
  const bool unchanged = clearRecorded_ && !deviceChanged_ && signature_ == drawnSignature_;
  if (unchanged) {
    ++stats_.framesUnchanged;
  } else {
    const PixelRect whole{0, 0, width_, height_};
    std::vector<PixelRect> regions{whole}, sceneRegions;
    // The scene layer is of use only when the frame is cleared, partial redraw is on, no earlier
    // attempt failed and the 3D passes all come before the 2D ones.
    const bool layered = clearRecorded_ && partial_ && !layerFailed_ && Layered();
    if (clearRecorded_ && partial_)
      regions = Damage(layered ? &sceneRegions : nullptr);
    else
      damage_.Forget();
    std::int64_t pixels = 0, scenePixels = 0;
    const bool drawnLayered = layered && DrawLayered(regions, sceneRegions, scenePixels, pixels);
    // A layer that could not be made leaves the picture half drawn.
    if (layered && !drawnLayered) regions = {whole};
    if (drawnLayered) {
      // Overlapping regions are counted once for each, so the sum can exceed the frame.
      pixels = std::min(pixels, std::int64_t{width_} * height_);
    } else if (regions.size() == 1 && regions.front() == whole) {
      // Only DrawLayered stores the scene, so after a frame drawn any other way the layer is out
      // of date and has to be made again whole.
      layerKept_ = false;
      device_->Restrict(std::nullopt);
      if (clearRecorded_) device_->Clear(clear_);
      for (const Recorded& r : recorded_) {
        if (r.scene)
          device_->Draw(scenes_[r.index]);
        else
          device_->Draw(overlays_[r.index]);
      }
      pixels = scenePixels = std::int64_t{width_} * height_;
    } else {
      layerKept_ = false;
      for (const PixelRect& region : regions) {
        device_->Restrict(region);
        // Clear obeys the restriction too, so the picture outside the region stays as it was.
        device_->Clear(clear_);
        DrawRegion(region, damage_, Passes::All);
        pixels += std::int64_t{region.width} * region.height;
      }
      // Without the layer, a changed label costs the scene beneath it as well.
      scenePixels = pixels;
      device_->Restrict(std::nullopt);
    }
    stats_.scenePixelsDrawn += static_cast<std::uint64_t>(scenePixels);
    stats_.pixelsDrawn += static_cast<std::uint64_t>(pixels);
    stats_.drawnShare = static_cast<double>(pixels) / (static_cast<double>(width_) * height_);
    stats_.regions = regions.size();
    ++stats_.framesDrawn;
    deviceChanged_ = false;
    if (clearRecorded_)
      drawnSignature_.swap(signature_);
    else
      drawnSignature_.clear();
  }
  clearRecorded_ = false;
  recorded_.clear();
  signature_.clear();
  // Only the counts go back to zero; scenes_ and overlays_ keep their elements, and with them the
  // vectors' memory, for the next frame.
  sceneCount_ = overlayCount_ = 0;
  return !unchanged;
}

// ---- damage ----

std::uint64_t Renderer::StampOf(TextureId id) const {
  // The part of a damage key that stands for a texture's pixels. No texture gives 0 and an unknown
  // id all ones. An atlas page gives the atlas's generation with the top bit set, which keeps it
  // apart from the counted stamps: adding a glyph leaves the text already on screen undamaged,
  // while starting over damages it.
  if (!id) return 0;
  // Glyphs already placed keep their pixels while the atlas grows.
  if (std::find(atlasTextures_.begin(), atlasTextures_.end(), id) != atlasTextures_.end())
    return text_.atlas().generation() | (std::uint64_t{1} << 63);
  const auto it = textures_.find(id);
  return it == textures_.end() ? ~std::uint64_t{0} : it->second.stamp;
}

std::vector<PixelRect> Renderer::Damage(std::vector<PixelRect>* sceneRegions) {
  // What can affect the whole picture (clear colour, cameras, lights, the kinds and order of
  // passes) goes into one layout key. Meshes and quads are then added one by one, each with a key
  // of its content and its box on the screen. DrawRegion pairs boxes with items by position, so
  // the order of adding here must stay the same as its walk.
  KeyHasher layout;
  layout.Value(clear_).Value(recorded_.size());
  for (const Recorded& r : recorded_) {
    layout.Value(r.scene);
    if (!r.scene) continue;
    const Pass3D& p = scenes_[r.index];
    layout.Value(p.camera.view).Value(p.camera.projection).Value(p.camera.position).Value(p.lighting.ambient);
    layout.Value(p.lighting.lights.size());
    for (const Light3D& l : p.lighting.lights)
      layout.Value(l.kind)
          .Value(l.position)
          .Value(l.direction)
          .Value(l.color)
          .Value(l.intensity)
          .Value(l.range)
          .Value(l.spotAngle)
          .Value(l.innerSpotAngle);
  }
  damage_.Begin(width_, height_, layout.Key());
  // The second tracker gets the 3D items only. Its regions therefore leave out changes in the 2D
  // passes, where the layer can be used as it is.
  if (sceneRegions) sceneDamage_.Begin(width_, height_, layout.Key());
  auto add = [&](std::uint64_t key, const Vec2& low, const Vec2& high) {
    damage_.Add(key, low.x, low.y, high.x, high.y);
    if (sceneRegions) sceneDamage_.Add(key, low.x, low.y, high.x, high.y);
  };
  auto addWhole = [&](std::uint64_t key) {
    damage_.AddWhole(key);
    if (sceneRegions) sceneDamage_.AddWhole(key);
  };
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  for (std::size_t pass = 0; pass < recorded_.size(); ++pass) {
    const Recorded& r = recorded_[pass];
    if (r.scene) {
      const Pass3D& p = scenes_[r.index];
      const Mat4 viewProjection = p.camera.projection * p.camera.view;
      // The points' box on the screen; false when one lies at or behind the eye.
      auto project = [&](const Vec3* points, std::size_t count, Vec2& low, Vec2& high) {
        low = Vec2(std::numeric_limits<float>::max());
        high = Vec2(std::numeric_limits<float>::lowest());
        for (std::size_t i = 0; i < count; ++i) {
          const Vec4 clip = viewProjection * Vec4(points[i], 1);
          // Dividing by such a w would give a meaningless place on the screen. Written as a
          // negation so that a NaN fails as well.
          if (!(clip.w > 1e-6f)) return false;
          // From -1..1 to pixels: in a frame 800 wide, x / w = 0.5 becomes 600.
          const Vec2 screen((clip.x / clip.w * 0.5f + 0.5f) * w, (clip.y / clip.w * 0.5f + 0.5f) * h);
          low = glm::min(low, screen);
          high = glm::max(high, screen);
        }
        return true;
      };
      for (const MeshDraw& d : p.draws) {
        const Material& m = d.material;
        const auto bounds = meshes_.find(d.mesh);
        KeyHasher key;
        // The pass's index and a tag for the kind of item (1 mesh, 2 particle, 3 flat quad) keep
        // equal content in different places apart.
        key.Value(pass).Value(std::uint8_t{1}).Value(d.mesh).Value(d.model).Value(d.lights);
        key.Value(bounds != meshes_.end() ? bounds->second.stamp : 0);
        key.Value(m.baseColor).Value(m.baseColorTexture).Value(StampOf(m.baseColorTexture)).Value(m.metallic);
        key.Value(m.roughness).Value(m.emissive).Value(m.transparent).Value(m.doubleSided).Value(m.unlit);
        // Without bounds there is no telling where the mesh lands, so it counts as covering the
        // screen.
        if (bounds == meshes_.end()) {
          addWhole(key.Key());
          continue;
        }
        // The corners of the vertices' box where the model puts them: tighter
        // than a sphere around it for a flat or long mesh such as a screen.
        const Vec3 lo = bounds->second.low, hi = bounds->second.high;
        Vec3 corners[8];
        for (int i = 0; i < 8; ++i)
          corners[i] = Vec3(d.model * Vec4(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z, 1));
        Vec2 low, high;
        if (project(corners, 8, low, high))
          add(key.Key(), low, high);
        else
          addWhole(key.Key());
      }
      for (const ParticleBatch& b : p.particleBatches)
        for (std::uint32_t q = b.firstQuad; q < b.firstQuad + b.quadCount; ++q) {
          const ParticleVertex* v = &p.particleVertices[static_cast<std::size_t>(q) * 4];
          KeyHasher key;
          key.Value(pass).Value(std::uint8_t{2}).Value(b.texture).Value(StampOf(b.texture));
          key.Bytes(v, 4 * sizeof(ParticleVertex));
          const Vec3 points[4] = {v[0].position, v[1].position, v[2].position, v[3].position};
          Vec2 low, high;
          if (project(points, 4, low, high))
            add(key.Key(), low, high);
          else
            addWhole(key.Key());
        }
    } else {
      const Pass2D& p = overlays_[r.index];
      for (const Batch2D& b : p.batches)
        for (std::uint32_t q = b.firstQuad; q < b.firstQuad + b.quadCount; ++q) {
          const Vertex2D* v = &p.vertices[static_cast<std::size_t>(q) * 4];
          KeyHasher key;
          key.Value(pass).Value(std::uint8_t{3}).Value(b.texture).Value(StampOf(b.texture)).Value(b.clipped);
          if (b.clipped) key.Value(b.clipX).Value(b.clipY).Value(b.clipWidth).Value(b.clipHeight);
          key.Bytes(v, 4 * sizeof(Vertex2D));
          Vec2 low = glm::min(glm::min(v[0].position, v[1].position), glm::min(v[2].position, v[3].position));
          Vec2 high = glm::max(glm::max(v[0].position, v[1].position), glm::max(v[2].position, v[3].position));
          // Only what lies inside the clip can show, so the box ends there: a quad from 0 to 100
          // clipped to 20..50 damages 20..50.
          if (b.clipped) {
            low = glm::max(low, Vec2(static_cast<float>(b.clipX), static_cast<float>(b.clipY)));
            high = glm::min(
                high, Vec2(static_cast<float>(b.clipX + b.clipWidth), static_cast<float>(b.clipY + b.clipHeight)));
          }
          damage_.Add(key.Key(), low.x, low.y, high.x, high.y);
        }
    }
  }
  if (sceneRegions) *sceneRegions = sceneDamage_.End();
  return damage_.End();
}

bool Renderer::Layered() const {
  // The layer holds the scene alone and is laid under the 2D passes, so there must be some of each
  // kind, and a 3D pass after a 2D one rules it out.
  bool scene = false, overlay = false;
  for (const Recorded& r : recorded_) {
    if (r.scene && overlay) return false;
    (r.scene ? scene : overlay) = true;
  }
  return scene && overlay;
}

bool Renderer::DrawLayered(const std::vector<PixelRect>& regions, std::vector<PixelRect> sceneRegions,
                           std::int64_t& scenePixels, std::int64_t& pixels) {
  const PixelRect whole{0, 0, width_, height_};
  // With no layer to build on, the whole scene is drawn once, even if only a label changed.
  if (!layerKept_) sceneRegions = {whole};
  for (const PixelRect& region : sceneRegions) {
    device_->Restrict(region);
    device_->Clear(clear_);
    DrawRegion(region, sceneDamage_, Passes::Scene);
    scenePixels += std::int64_t{region.width} * region.height;
  }
  // Stored after all are drawn: the driver waits for the scene once, not once a region.
  for (const PixelRect& region : sceneRegions) {
    device_->Restrict(region);
    if (!device_->StoreLayer()) {
      // EndFrame checks this flag first, so later frames do not try for a layer again.
      layerFailed_ = true;
      layerKept_ = false;
      return false;
    }
  }
  layerKept_ = true;
  auto overlay = [&](const PixelRect& region) {
    device_->Restrict(region);
    // The layer replaces what is there. Where two regions overlap, the 2D quads are thus blended
    // onto the bare scene again and not onto themselves.
    device_->DrawLayer();
    DrawRegion(region, damage_, Passes::Overlay);
    pixels += std::int64_t{region.width} * region.height;
  };
  for (const PixelRect& region : regions) overlay(region);
  // The scene's regions are merged on their own and may reach past the
  // frame's; what they cleared gets its 2D passes too.
  auto inside = [](const PixelRect& a, const PixelRect& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
  };
  // A region lying wholly within one of the frame's has already had its 2D passes drawn.
  for (const PixelRect& region : sceneRegions)
    if (std::none_of(regions.begin(), regions.end(), [&](const PixelRect& r) { return inside(region, r); }))
      overlay(region);
  device_->Restrict(std::nullopt);
  return true;
}

void Renderer::DrawRegion(const PixelRect& region, const DamageTracker& tracker, Passes passes) {
  const PixelBox area{region.x, region.y, region.x + region.width, region.y + region.height};
  const std::vector<PixelBox>& boxes = tracker.boxes();
  std::size_t item = 0;
  // Steps on to the next box with each call, so it must be called exactly once per item, in the
  // order Damage added them; leaving one out would pair the items after it with the wrong boxes.
  auto reaches = [&] { return item < boxes.size() && boxes[item++].Meets(area); };
  for (const Recorded& r : recorded_) {
    if (r.scene) {
      const Pass3D& p = scenes_[r.index];
      if (passes == Passes::Overlay) {  // the frame's tracker, which counts this pass's items too
        // These items are not drawn here but have boxes in this tracker: 3 meshes and 10 particles
        // move the position on by 13.
        item += p.draws.size();
        for (const ParticleBatch& b : p.particleBatches) item += b.quadCount;
        continue;
      }
      regionScene_.camera = p.camera;
      regionScene_.lighting = p.lighting;
      regionScene_.draws.clear();
      regionScene_.particleVertices.clear();
      regionScene_.particleBatches.clear();
      for (const MeshDraw& d : p.draws)
        if (reaches()) regionScene_.draws.push_back(d);
      for (const ParticleBatch& b : p.particleBatches)
        for (std::uint32_t q = b.firstQuad; q < b.firstQuad + b.quadCount; ++q) {
          if (!reaches()) continue;
          auto& batches = regionScene_.particleBatches;
          // Only neighbours with the same texture are joined, which keeps the particles'
          // back-to-front order.
          if (batches.empty() || batches.back().texture != b.texture)
            batches.push_back({b.texture, static_cast<std::uint32_t>(regionScene_.particleVertices.size() / 4), 0});
          ++batches.back().quadCount;
          const auto first = p.particleVertices.begin() + static_cast<std::ptrdiff_t>(q) * 4;
          regionScene_.particleVertices.insert(regionScene_.particleVertices.end(), first, first + 4);
        }
      device_->Draw(regionScene_);
    } else {
      if (passes == Passes::Scene) break;  // the 2D passes come after the 3D ones
      const Pass2D& p = overlays_[r.index];
      regionOverlay_.vertices.clear();
      regionOverlay_.batches.clear();
      for (const Batch2D& b : p.batches) {
        // The part is added at its first quad that reaches the region, so a batch without one
        // leaves nothing behind. It keeps the batch's texture and clip but is renumbered: if only
        // quads 12 and 13 of 10..14 reach the region, and nothing came before, it has firstQuad 0
        // and quadCount 2.
        bool open = false;
        for (std::uint32_t q = b.firstQuad; q < b.firstQuad + b.quadCount; ++q) {
          if (!reaches()) continue;
          if (!open) {
            Batch2D part = b;
            part.firstQuad = static_cast<std::uint32_t>(regionOverlay_.vertices.size() / 4);
            part.quadCount = 0;
            regionOverlay_.batches.push_back(part);
            open = true;
          }
          ++regionOverlay_.batches.back().quadCount;
          const auto first = p.vertices.begin() + static_cast<std::ptrdiff_t>(q) * 4;
          regionOverlay_.vertices.insert(regionOverlay_.vertices.end(), first, first + 4);
        }
      }
      device_->Draw(regionOverlay_);
    }
  }
}

// ---- 3D ----

void Renderer::Begin3D(const Camera3D& camera, const Lighting& lighting) {
  if (pass_ == PassKind::Overlay) End2D();
  pass_ = PassKind::Scene;
  scene_.camera = camera;
  scene_.lighting = lighting;
  scene_.draws.clear();
  particles_.clear();
}

void Renderer::DrawMesh(MeshId mesh, const Material& material, const Mat4& model) {
  if (pass_ != PassKind::Scene) {
    ++stats_.dropped;
    return;
  }
  // The light mask keeps its default of all lights until End3D works it out.
  scene_.draws.push_back({mesh, material, model});
}

void Renderer::DrawParticles(std::span<const Particle> particles, TextureId texture) {
  if (pass_ != PassKind::Scene) {
    ++stats_.dropped;
    return;
  }
  const Mat4& view = scene_.camera.view;
  // The camera's right and up axes in the world: the view's first two rows.
  const Vec3 right(view[0][0], view[1][0], view[2][0]);
  const Vec3 up(view[0][1], view[1][1], view[2][1]);
  // Particles without a texture get the soft dot, not the plain white the id 0 stands for.
  const TextureId tex = texture ? texture : dot_;
  for (const Particle& p : particles) {
    // Half the size to either side of the centre: a particle of size 2 reaches 1 unit along each
    // axis.
    const Vec3 r = right * (p.size / 2), u = up * (p.size / 2);
    // The view looks along +z, so a larger depth is farther away.
    const float depth = (view * Vec4(p.position, 1)).z;
    particles_.push_back({depth,
                          tex,
                          {{p.position - r - u, {0, 1}, p.color},
                           {p.position + r - u, {1, 1}, p.color},
                           {p.position + r + u, {1, 0}, p.color},
                           {p.position - r + u, {0, 0}, p.color}}});
  }
}

// A point or spot light fades to nothing at its range, so one whose range
// ends short of the mesh's bounding sphere lights none of it (with a margin
// for rounding).
std::uint8_t Renderer::LightsReaching(const MeshDraw& d) const {
  const auto bounds = meshes_.find(d.mesh);
  // Of a mesh without known bounds nothing can be ruled out, so it keeps all lights.
  if (bounds == meshes_.end()) return 0xff;
  const Vec3 centre = Vec3(d.model * Vec4(bounds->second.centre, 1));
  const float scale =
      std::max({glm::length(Vec3(d.model[0])), glm::length(Vec3(d.model[1])), glm::length(Vec3(d.model[2]))});
  const float radius = bounds->second.radius * scale;
  const auto& lights = scene_.lighting.lights;
  std::uint8_t mask = 0;
  for (std::size_t i = 0; i < lights.size() && i < Lighting::kMaxLights; ++i) {
    const Light3D& l = lights[i];
    // For a radius of 0.5 and a range of 10 this gives about 10.51. The floor under the range
    // covers zero and negative ones.
    const float reach = (radius + std::max(l.range, 1e-4f)) * 1.001f + 1e-3f;
    // A directional light has no range to test, and a reach that is not finite keeps its light.
    if (l.kind == LightKind::Directional || !std::isfinite(reach) || glm::length(l.position - centre) <= reach)
      mask = static_cast<std::uint8_t>(mask | (1u << i));
  }
  return mask;
}

void Renderer::End3D() {
  if (pass_ != PassKind::Scene) return;
  pass_ = PassKind::None;
  const Mat4& view = scene_.camera.view;
  // Opaque front to back, so that hidden fragments fail the depth test
  // before they are shaded; transparent back to front. A mesh's place is its
  // bounding sphere's centre: a model's parts share one origin.
  order_.clear();
  for (std::size_t i = 0; i < scene_.draws.size(); ++i) {
    const MeshDraw& d = scene_.draws[i];
    const auto bounds = meshes_.find(d.mesh);
    const Vec3 centre = bounds != meshes_.end() ? bounds->second.centre : Vec3(0);
    const float depth = (view * (d.model * Vec4(centre, 1))).z;
    // The negated depth lets one ascending sort serve both kinds: opaque meshes at 2 and 5 and
    // transparent ones at 3 and 8 have the keys 2, 5, -3 and -8, and are drawn in the order 2, 5,
    // 8, 3.
    order_.emplace_back(d.material.transparent ? -depth : depth, i);
  }
  std::stable_sort(order_.begin(), order_.end(), [&](const auto& a, const auto& b) {
    const bool ta = scene_.draws[a.second].material.transparent;
    const bool tb = scene_.draws[b.second].material.transparent;
    // An opaque mesh goes before a transparent one whatever their keys. At equal depth the stable
    // sort keeps the order of the calls.
    return ta != tb ? tb : a.first < b.first;
  });
  std::vector<MeshDraw> sorted;
  sorted.reserve(scene_.draws.size());
  for (const auto& [key, index] : order_) sorted.push_back(scene_.draws[index]);
  scene_.draws = std::move(sorted);
  for (MeshDraw& d : scene_.draws) d.lights = LightsReaching(d);

  // All the pass's particles are sorted together, farthest first, whichever call brought them.
  // Systems that overlap are therefore blended properly among each other, at the price of more
  // batches: textures A, A, B, A make three.
  std::stable_sort(particles_.begin(), particles_.end(),
                   [](const ParticleQuad& a, const ParticleQuad& b) { return a.depth > b.depth; });
  scene_.particleVertices.clear();
  scene_.particleBatches.clear();
  for (const ParticleQuad& q : particles_) {
    if (scene_.particleBatches.empty() || scene_.particleBatches.back().texture != q.texture)
      scene_.particleBatches.push_back({q.texture, static_cast<std::uint32_t>(scene_.particleVertices.size() / 4), 0});
    ++scene_.particleBatches.back().quadCount;
    scene_.particleVertices.insert(scene_.particleVertices.end(), q.corners, q.corners + 4);
  }
  stats_.meshDraws = scene_.draws.size();
  if (scenes_.size() == sceneCount_) scenes_.emplace_back();
  // The finished pass moves into the frame's list, and scene_ takes over the vectors of an earlier
  // one. The signature is written after this, from the sorted and batched pass.
  std::swap(scenes_[sceneCount_], scene_);
  SignatureWriter(signature_).Scene(scenes_[sceneCount_]);
  recorded_.push_back({true, sceneCount_++});
}

// ---- 2D ----

void Renderer::Begin2D() {
  if (pass_ == PassKind::Scene) End3D();
  pass_ = PassKind::Overlay;
  overlay_.vertices.clear();
  overlay_.batches.clear();
  clips_.clear();
}

void Renderer::PushClip(const Rect& rect) {
  if (pass_ != PassKind::Overlay) {
    ++stats_.dropped;
    return;
  }
  // Each entry is already cut to the one below it, so the last alone is the clip in force, and
  // popping brings the outer one back. A negative size becomes an empty clip.
  clips_.push_back(clips_.empty() ? Rect{rect.x, rect.y, std::max(0.0f, rect.width), std::max(0.0f, rect.height)}
                                  : Intersect(clips_.back(), rect));
}

void Renderer::PopClip() {
  if (!clips_.empty()) clips_.pop_back();
}

void Renderer::DrawQuad(const Quad& quad) {
  if (pass_ != PassKind::Overlay) {
    ++stats_.dropped;
    return;
  }
  AddQuad(quad);
}

void Renderer::AddQuad(const Quad& q) {
  // Texture rows run downwards, so uv.y is the picture's upper edge and uv.top(), the larger
  // value, its lower one.
  const float u0 = q.uv.x, u1 = q.uv.right(), vTop = q.uv.y, vBottom = q.uv.top();
  const Rect& r = q.rect;
  const Transform2D& t = q.transform;
  Batch2D key;
  key.texture = q.texture;
  const std::size_t first = overlay_.vertices.size();
  if (!clips_.empty() && t.b == 0 && t.c == 0) {
    // An upright quad is cut to the clip here: exact to the pixel (llvmpipe's
    // scissor lets half a pixel through on two sides), and no batch breaks.
    const Rect& c = clips_.back();
    const Vec2 p0 = t.Apply({r.x, r.y}), p1 = t.Apply({r.right(), r.top()});
    // No area to draw, and the divisions below would be by zero.
    if (p0.x == p1.x || p0.y == p1.y) return;
    // The corners may come swapped from a negative scale, hence the inner min and max. The clip's
    // edges are rounded to whole pixels, as in the other branch.
    const float x0 = std::max(std::min(p0.x, p1.x), std::round(c.x));
    const float x1 = std::min(std::max(p0.x, p1.x), std::round(c.right()));
    const float y0 = std::max(std::min(p0.y, p1.y), std::round(c.y));
    const float y1 = std::min(std::max(p0.y, p1.y), std::round(c.top()));
    if (x0 >= x1 || y0 >= y1) return;
    // Texture coordinates follow the cut: a quad from 0 to 100 with u from 0 to 1, clipped to
    // 25..75, keeps u from 0.25 to 0.75. For a mirrored quad u runs the other way while the
    // corners keep their order.
    auto u = [&](float x) { return u0 + (x - p0.x) / (p1.x - p0.x) * (u1 - u0); };
    auto v = [&](float y) { return vBottom + (y - p0.y) / (p1.y - p0.y) * (vTop - vBottom); };
    overlay_.vertices.push_back({{x0, y0}, {u(x0), v(y0)}, q.color});
    overlay_.vertices.push_back({{x1, y0}, {u(x1), v(y0)}, q.color});
    overlay_.vertices.push_back({{x1, y1}, {u(x1), v(y1)}, q.color});
    overlay_.vertices.push_back({{x0, y1}, {u(x0), v(y1)}, q.color});
  } else {
    if (!clips_.empty()) {
      // A pixel is inside when its centre is.
      const Rect& c = clips_.back();
      key.clipped = true;
      key.clipX = static_cast<int>(std::lround(c.x));
      key.clipY = static_cast<int>(std::lround(c.y));
      // Taken from the rounded edges, not by rounding the width: a clip from 0.6 to 10.4 covers
      // pixels 1 to 10, 9 wide, where its width of 9.8 would round to 10. Clips that touch thus
      // neither overlap nor leave a gap.
      key.clipWidth = static_cast<int>(std::lround(c.right())) - key.clipX;
      key.clipHeight = static_cast<int>(std::lround(c.top())) - key.clipY;
      if (key.clipWidth <= 0 || key.clipHeight <= 0) return;
    }
    overlay_.vertices.push_back({t.Apply({r.x, r.y}), {u0, vBottom}, q.color});
    overlay_.vertices.push_back({t.Apply({r.right(), r.y}), {u1, vBottom}, q.color});
    overlay_.vertices.push_back({t.Apply({r.right(), r.top()}), {u1, vTop}, q.color});
    overlay_.vertices.push_back({t.Apply({r.x, r.top()}), {u0, vTop}, q.color});
  }
  auto same = [&](const Batch2D& b) {
    return b.texture == key.texture && b.clipped == key.clipped &&
           (!b.clipped || (b.clipX == key.clipX && b.clipY == key.clipY && b.clipWidth == key.clipWidth &&
                           b.clipHeight == key.clipHeight));
  };
  // Only the last batch is compared; joining an earlier one would draw the quad beneath those
  // added since.
  if (overlay_.batches.empty() || !same(overlay_.batches.back())) {
    // The vertex count from before this quad was added, four to a quad.
    key.firstQuad = static_cast<std::uint32_t>(first / 4);
    overlay_.batches.push_back(key);
  }
  ++overlay_.batches.back().quadCount;
}

void Renderer::DrawText(const TextBlock& block) {
  if (pass_ != PassKind::Overlay) {
    ++stats_.dropped;
    return;
  }
  // A font is looked for once at most; if none is found, later texts do not repeat the search.
  if (!fontTried_) {
    fontTried_ = true;
    text_.EnsureFont(nullptr);
  }
  glyphs_.clear();
  text_.Layout(block, glyphs_);
  // Layout may have opened new atlas pages, so the textures are made after it: page i is drawn
  // with atlasTextures_[i]. Their pixels follow in End2D, once for all the pass's texts. If no
  // texture can be made, this text is left out.
  while (atlasTextures_.size() < text_.atlas().pages().size()) {
    const TextureId id = CreateTexture();
    if (!id) return;
    textures_[id].internal = true;
    atlasTextures_.push_back(id);
  }
  for (const GlyphQuad& g : glyphs_) AddQuad({g.rect, block.transform, block.color, atlasTextures_[g.page], g.uv});
}

void Renderer::UploadAtlas() {
  const auto& pages = text_.atlas().pages();
  // UpdateTexture passes over pages whose version has not changed, so a frame without new glyphs
  // uploads nothing.
  for (std::size_t i = 0; i < pages.size() && i < atlasTextures_.size(); ++i)
    UpdateTexture(atlasTextures_[i], pages[i].version,
                  {GlyphAtlas::kPageSize, GlyphAtlas::kPageSize, 0, pages[i].rgba.data()});
}

void Renderer::End2D() {
  if (pass_ != PassKind::Overlay) return;
  pass_ = PassKind::None;
  // The last text of the pass is laid out by now, and nothing of the pass is drawn before
  // EndFrame, so the pages arrive in time.
  UploadAtlas();
  stats_.quads2D = overlay_.vertices.size() / 4;
  stats_.batches2D = overlay_.batches.size();
  if (overlays_.size() == overlayCount_) overlays_.emplace_back();
  std::swap(overlays_[overlayCount_], overlay_);
  SignatureWriter(signature_).Overlay(overlays_[overlayCount_]);
  recorded_.push_back({false, overlayCount_++});
}

void Renderer::Finish() {
  EndFrame();
  device_->Finish();
}

bool Renderer::ReadPixels(std::uint8_t* rgba, int width, int height, std::size_t stride) {
  // What has been recorded must be drawn first, or the read would show the frame before.
  EndFrame();
  ++stats_.reads;
  return device_->ReadPixels(rgba, width, height, stride);
}

std::optional<ReadTicket> Renderer::BeginRead(ReadFormat format) {
  EndFrame();
  ++stats_.reads;
  return device_->BeginRead(format);
}

bool Renderer::EndRead(const ReadTicket& ticket, std::uint8_t* rgba, int width, int height, std::size_t stride) {
  // Does not end the frame being recorded: the ticket stands for the picture as it was at
  // BeginRead.
  return device_->EndRead(ticket, rgba, width, height, stride);
}

RenderStats Renderer::stats() const {
  RenderStats s = stats_;
  s.textures = static_cast<std::size_t>(
      std::count_if(textures_.begin(), textures_.end(), [](const auto& t) { return !t.second.internal; }));
  // The built-in meshes are counted here, unlike the internal textures above: a fresh renderer
  // reports 3 meshes and 0 textures.
  s.meshes = meshes_.size();
  s.glyphs = text_.atlas().glyphCount();
  return s;
}

}  // namespace engine::gfx
