/*
 * Turns the engine's loaded scenes into draw calls for one frame. Render brings the renderer's
 * size and font up to date, then runs a fresh Walk, which sorts the active objects' components
 * into lists, draws the 3D lists through the main camera, and draws the canvases and the labels
 * over them. The texture and model caches outlive the Walk and supply the ids its draw calls use;
 * they are told of the frame's end after the renderer is.
 */
#include <engine/gfx/FrameRenderer.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/core/RectTransform.h>
#include <engine/core/Scene.h>
#include <engine/gui/Gui.h>
#include <engine/model/ModelMesh.h>
#include <engine/render/Camera.h>
#include <engine/render/Light.h>
#include <engine/render/MeshRenderer.h>
#include <engine/render/ParticleSystem.h>
#include <engine/ui/RectMask2D.h>
#include <engine/ui/TextMeasure.h>
#include <engine/ui/Ui.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <vector>

namespace engine::gfx {

namespace {

// Opaque black, used to clear the picture when there is no main camera.
constexpr Color kNoCameraBackground{0, 0, 0, 1};

// The plane part of a UI element's world matrix: on an overlay canvas world
// x and y are screen pixels, so this places the element's local rectangle.
Transform2D PlaneOf(const Mat4& m) { return {m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1]}; }

Rect RectOf(const engine::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// The left-hand anchors fall to the default here, as the upper ones do in VerticalOf.
HAlign HorizontalOf(TextAnchor a) {
  switch (a) {
    case TextAnchor::UpperCenter:
    case TextAnchor::MiddleCenter:
    case TextAnchor::LowerCenter: return HAlign::Center;
    case TextAnchor::UpperRight:
    case TextAnchor::MiddleRight:
    case TextAnchor::LowerRight: return HAlign::Right;
    default: return HAlign::Left;
  }
}

VAlign VerticalOf(TextAnchor a) {
  switch (a) {
    case TextAnchor::MiddleLeft:
    case TextAnchor::MiddleCenter:
    case TextAnchor::MiddleRight: return VAlign::Middle;
    case TextAnchor::LowerLeft:
    case TextAnchor::LowerCenter:
    case TextAnchor::LowerRight: return VAlign::Bottom;
    default: return VAlign::Top;
  }
}

LightKind KindOf(Light::Type t) {
  switch (t) {
    case Light::Type::Point: return LightKind::Point;
    case Light::Type::Spot: return LightKind::Spot;
    default: return LightKind::Directional;
  }
}

// The part of the picture a sprite shows, as texture coordinates from the
// top-left (a sprite counts its rectangle from the bottom-left).
Rect SpriteUv(const Sprite& s) {
  // Both sizes divide below, so the sprite must have a texture with a non-zero size; DrawPicture
  // calls this only when it holds a texture id.
  const float w = static_cast<float>(s.texture->width), h = static_cast<float>(s.texture->height);
  if (s.width <= 0 || s.height <= 0) return {0, 0, 1, 1};
  // In a 256 x 128 picture, a 64 x 32 sprite at (64, 32) gives u = 0.25 and v = (128 - 32 - 32) /
  // 128 = 0.5, with a size of 0.25 x 0.25.
  return {s.x / w, (h - s.y - s.height) / h, s.width / w, s.height / h};
}

// A rectangle of the picture's aspect, as large as fits in `r`, centred.
Rect Fit(const Rect& r, float aspect) {
  if (aspect <= 0 || r.height <= 0) return r;
  // In a 200 x 100 rectangle an aspect of 1 gives 100 x 100 moved right by 50, and an aspect of 4
  // gives 200 x 50 moved up by 25. An aspect of 0, which DrawPicture passes for a picture without
  // height, leaves the rectangle as it is.
  if (r.width / r.height > aspect) {
    const float w = r.height * aspect;
    return {r.x + (r.width - w) / 2, r.y, w, r.height};
  }
  const float h = r.width / aspect;
  return {r.x, r.y + (r.height - h) / 2, r.width, h};
}

}  // namespace

// One frame's walk over the scenes: the 3D part first gathers, then draws;
// the canvases are drawn as they are reached.
class FrameRenderer::Walk {
 public:
  // Holds references and fills its lists with raw pointers to components, so it is made for one
  // Run and must not be kept across frames.
  Walk(Engine& engine, Renderer& r, TextureCache& textures, ModelMeshCache& models, const FrameRenderOptions& options)
      : engine_(engine), r_(r), textures_(textures), modelCache_(models), options_(options) {}

  void Run() {
    // May be null: then the 3D part is skipped, while canvases and labels are still drawn.
    Camera* camera = Camera::Main(engine_);
    r_.BeginFrame(camera ? camera->backgroundColor : kNoCameraBackground);
    // Everything is gathered before any drawing because Begin3D takes all the lights at once and
    // the canvases still have to be sorted.
    for (const auto& scene : engine_.loadedScenes())
      for (GameObject* root : scene->RootObjects()) Gather(*root, true);
    if (camera) Draw3D(*camera);
    r_.Begin2D();
    // A stable sort, so canvases with the same sortingOrder keep the order in which the scenes
    // were walked and do not swap between frames.
    std::stable_sort(canvases_.begin(), canvases_.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (Canvas* canvas : canvases_) DrawUi(canvas->gameObject(), true);
    // Labels come last and so lie over every canvas.
    DrawLabels();
    r_.End2D();
  }

 private:
  // ---- the world ----

  // Below the top only children of active objects are reached, so their own
  // flag tells whether they are active in the hierarchy.
  void Gather(GameObject& g, bool top) {
    if (g.IsDestroyed() || !(top ? g.activeInHierarchy() : g.activeSelf())) return;
    // The walk stops at a canvas, since DrawUi goes through its children later. A disabled canvas
    // therefore hides all below it, and a canvas nested in another is drawn as part of the outer
    // one, without its own sortingOrder being read.
    if (auto* canvas = g.GetComponent<Canvas>()) {
      if (canvas->enabled()) canvases_.push_back(canvas);
      return;
    }
    for (const auto& c : g.components()) {
      if (!c->enabled()) continue;
      // Each component lands in at most one list, that of the first type it matches.
      if (auto* light = dynamic_cast<Light*>(c.get())) {
        lights_.push_back(light);
      } else if (auto* mesh = dynamic_cast<MeshRenderer*>(c.get())) {
        meshes_.push_back(mesh);
      } else if (auto* model = dynamic_cast<ModelMesh*>(c.get())) {
        if (model->attached()) modelMeshes_.push_back(model);
      } else if (auto* particles = dynamic_cast<ParticleSystem*>(c.get())) {
        if (particles->particleCount() > 0) particleSystems_.push_back(particles);
      } else if (auto* graphic = dynamic_cast<Graphic*>(c.get())) {
        // DrawWorldGraphic uses the rectangle without checking for null, so graphics without one
        // are left out here. Text is not drawn in the world.
        if (graphic->rectTransform() && !dynamic_cast<Text*>(graphic)) worldGraphics_.push_back(graphic);
      }
    }
    for (Transform* child : g.transform().children()) Gather(child->gameObject(), false);
  }

  void Draw3D(Camera& camera) {
    const Transform& t = camera.transform();
    Lighting lighting;
    lighting.ambient = options_.ambient;
    for (Light* light : lights_) {
      Light3D l;
      l.kind = KindOf(light->type);
      l.position = light->transform().position();
      l.direction = light->transform().forward();
      l.color = light->color;
      l.intensity = light->intensity;
      l.range = light->range;
      l.spotAngle = light->spotAngle;
      // The inner cone is 80% of the full one: a 50 degree spot has a 40 degree inner angle.
      l.innerSpotAngle = light->spotAngle * 0.8f;
      lighting.lights.push_back(l);
    }
    r_.Begin3D(Camera3D::Perspective(t.position(), t.rotation(), camera.fieldOfView, camera.aspect(),
                                     camera.nearClipPlane, camera.farClipPlane),
               lighting);
    for (MeshRenderer* m : meshes_) {
      Material material;
      material.baseColor = m->baseColor;
      material.baseColorTexture = textures_.Picture(m->texture);
      material.metallic = m->metallic;
      material.roughness = m->roughness;
      material.emissive = m->emissive;
      // Only the base colour's alpha counts here; transparency inside the texture does not set
      // this flag.
      material.transparent = m->baseColor.a < 1;
      r_.DrawMesh(MeshOf(m->mesh), material, m->transform().LocalToWorld());
    }
    for (ModelMesh* m : modelMeshes_) DrawModelMesh(*m);
    for (Graphic* g : worldGraphics_) DrawWorldGraphic(*g);
    for (ParticleSystem* p : particleSystems_) DrawParticles(*p);
    r_.End3D();
  }

  MeshId MeshOf(MeshRenderer::Mesh mesh) const {
    switch (mesh) {
      case MeshRenderer::Mesh::Sphere: return r_.sphere();
      case MeshRenderer::Mesh::Quad: return r_.quad();
      default: return r_.cube();
    }
  }

  void DrawModelMesh(const ModelMesh& node) {
    // Meshes and materials share the index i, so a mesh without an id is skipped in place rather
    // than removed from the list.
    const std::vector<MeshId>& meshes = modelCache_.Meshes(node);
    const Mat4 model = node.transform().LocalToWorld();
    for (std::size_t i = 0; i < meshes.size(); ++i) {
      if (!meshes[i]) continue;
      Material material;
      // These values stand only when the node has no material at this index; otherwise the
      // material's own replace them below.
      material.metallic = 1;
      material.roughness = 1;
      if (const ModelMaterial* m = node.material(i)) {
        material.baseColor = m->baseColor;
        const auto& textures = node.model().textures;
        // A negative index or one past the end of the model's textures leaves the mesh with its
        // plain base colour.
        if (m->baseColorTexture >= 0 && static_cast<std::size_t>(m->baseColorTexture) < textures.size())
          material.baseColorTexture = textures_.Picture(textures[static_cast<std::size_t>(m->baseColorTexture)].image);
        material.metallic = m->metallic;
        material.roughness = m->roughness;
        material.emissive = Color(m->emissive, 1);
        material.doubleSided = m->doubleSided;
        material.transparent = m->blend;
      }
      r_.DrawMesh(meshes[i], material, model);
    }
  }

  // A picture outside any canvas lies in the world: its rectangle in world
  // units in its object's x-y plane, seen from either side, unlit. Until it
  // has a picture (a video screen before its first frame) it shows nothing.
  void DrawWorldGraphic(Graphic& g) {
    const engine::Rect rect = g.rectTransform()->rect();
    if (rect.width == 0 || rect.height == 0) return;
    const TextureId texture = TextureOf(g);
    if (!texture) return;
    Material material;
    material.baseColor = g.color;
    material.unlit = true;
    material.doubleSided = true;
    material.transparent = g.color.a < 1;
    material.baseColorTexture = texture;
    // The rectangle need not be centred on the object's origin. Read from the right, the matrix
    // scales the quad to the rectangle's size, moves it to the centre, then places it with the
    // object; scaling last instead would multiply the offset by the size too.
    const Vec2 centre = rect.center();
    const Mat4 model =
        glm::scale(glm::translate(g.transform().LocalToWorld(), Vec3(centre, 0)), Vec3(rect.width, rect.height, 1));
    r_.DrawMesh(r_.quad(), material, model);
  }

  void DrawParticles(ParticleSystem& system) {
    // The buffer is reused from one system to the next. GetParticles returns how many entries it
    // filled, and only those are read.
    buffer_.resize(static_cast<std::size_t>(system.particleCount()));
    const int count = system.GetParticles(buffer_);
    const Mat4 toWorld = system.transform().LocalToWorld();
    quads_.clear();
    // Positions are taken as local to the system and moved into the world. Size and colour are the
    // system's start values, the same for each particle, and the object's scale does not change
    // the size.
    for (int i = 0; i < count; ++i)
      quads_.push_back({Vec3(toWorld * Vec4(buffer_[static_cast<std::size_t>(i)].position, 1)), system.startSize,
                        system.startColor});
    r_.DrawParticles(quads_);
  }

  // ---- the canvases ----

  TextureId TextureOf(const Graphic& g) {
    // A RawImage goes through Stream along with the graphic itself, while an Image's sprite goes
    // through Picture. A result of 0 means no texture: DrawWorldGraphic then draws nothing, but
    // DrawPicture still draws a quad in the plain colour.
    if (auto* raw = dynamic_cast<const RawImage*>(&g)) return textures_.Stream(*raw, raw->texture);
    if (auto* image = dynamic_cast<const Image*>(&g))
      return image->sprite ? textures_.Picture(image->sprite->texture) : 0;
    return 0;
  }

  // Draws an element before its children, in child order, so children and later siblings lie on
  // top. The top flag works as in Gather.
  void DrawUi(GameObject& g, bool top) {
    if (g.IsDestroyed() || !(top ? g.activeInHierarchy() : g.activeSelf())) return;
    RectTransform* rt = g.transform().AsRect();
    const RectMask2D* mask = nullptr;
    // A mask needs a RectTransform, as its world rectangle is the clip area.
    if (auto* m = g.GetComponent<RectMask2D>(); m && m->enabled() && rt) mask = m;
    if (rt) DrawGraphics(g, *rt, false);
    // Pushed after the element's own graphics, so the mask cuts only its children. Each push must
    // meet its PopClip below, so no return may come between the two.
    if (mask) r_.PushClip(RectOf(rt->WorldRect()));
    for (Transform* child : g.transform().children()) DrawUi(child->gameObject(), false);
    if (mask) r_.PopClip();
  }

  void DrawGraphics(GameObject& g, RectTransform& rt, bool hidden) {
    const Transform2D plane = PlaneOf(rt.LocalToWorld());
    const Rect rect = RectOf(rt.rect());
    Color tint{1, 1, 1, 1};
    // The button's tint colours the pictures on the same object, but not its texts or its
    // children.
    if (auto* button = g.GetComponent<Button>(); button && button->enabled()) tint = button->tint();
    for (const auto& c : g.components()) {
      if (!c->enabled()) continue;
      // Text is itself a Graphic, so it has to be tested first or it would be drawn as a picture.
      if (auto* text = dynamic_cast<Text*>(c.get())) {
        if (!hidden) DrawText(*text, rect, plane);
      } else if (auto* graphic = dynamic_cast<Graphic*>(c.get())) {
        if (!hidden) DrawPicture(*graphic, rect, plane, tint);
      } else if (auto* slider = dynamic_cast<Slider*>(c.get())) {
        // The background goes first and the fill over it, growing from the left edge: at a
        // normalized value of 0.25 a slider 200 wide has a fill 50 wide.
        r_.DrawQuad({rect, plane, slider->backgroundColor});
        r_.DrawQuad({{rect.x, rect.y, rect.width * slider->normalizedValue(), rect.height}, plane, slider->fillColor});
      }
    }
  }

  void DrawPicture(const Graphic& g, const Rect& rect, const Transform2D& plane, const Color& tint) {
    Quad q{rect, plane, g.color * tint, TextureOf(g)};
    if (auto* image = dynamic_cast<const Image*>(&g); image && image->sprite && q.texture) {
      q.uv = SpriteUv(*image->sprite);
      if (image->preserveAspect) {
        const Sprite& s = *image->sprite;
        // A sprite side that is not positive falls back to the texture's, in line with SpriteUv
        // showing the whole picture for a sprite without a size.
        const float w = s.width > 0 ? s.width : static_cast<float>(s.texture->width);
        const float h = s.height > 0 ? s.height : static_cast<float>(s.texture->height);
        q.rect = Fit(rect, h > 0 ? w / h : 0);
      }
    }
    // Tested after the tint is multiplied in, so a button whose tint has zero alpha hides its
    // picture too.
    if (q.color.a <= 0) return;
    r_.DrawQuad(q);
  }

  void DrawText(const Text& text, const Rect& rect, const Transform2D& plane) {
    if (text.text().empty() || text.color.a <= 0) return;
    TextBlock block;
    block.text = text.text();
    block.rect = rect;
    // The limit is TextMeasure's own, so the drawn size stays within what can be measured.
    block.fontSize = std::clamp(text.fontSize, 1, TextMeasure::kMaxFontSize);
    block.color = text.color;
    block.horizontal = HorizontalOf(text.alignment);
    block.vertical = VerticalOf(text.alignment);
    block.transform = plane;
    r_.DrawText(block);
  }

  // Label rectangles count y down from the top of the screen.
  void DrawLabels() {
    Gui* gui = &engine_.System<Gui>();
    const float height = static_cast<float>(engine_.screenHeight());
    for (const GuiLabel& label : gui->labels()) {
      if (label.text.empty()) continue;
      TextBlock block;
      block.text = label.text;
      // Moves the origin to the bottom-left: on a screen 600 high, a label at y = 10 with height
      // 20 starts at 600 - 10 - 20 = 570.
      block.rect = {label.rect.x, height - label.rect.y - label.rect.height, label.rect.width, label.rect.height};
      block.fontSize = std::clamp(label.style.fontSize, 1, TextMeasure::kMaxFontSize);
      block.color = label.style.textColor;
      block.horizontal = HorizontalOf(label.style.alignment);
      block.vertical = VerticalOf(label.style.alignment);
      r_.DrawText(block);
    }
  }

  Engine& engine_;
  Renderer& r_;
  TextureCache& textures_;
  ModelMeshCache& modelCache_;
  const FrameRenderOptions& options_;
  std::vector<Canvas*> canvases_;
  std::vector<Light*> lights_;
  std::vector<MeshRenderer*> meshes_;
  std::vector<ModelMesh*> modelMeshes_;
  std::vector<ParticleSystem*> particleSystems_;
  std::vector<Graphic*> worldGraphics_;
  std::vector<engine::Particle> buffer_;
  std::vector<Particle> quads_;
};

std::unique_ptr<FrameRenderer> FrameRenderer::Open(Engine& engine, const FrameRenderOptions& options,
                                                   std::string* error) {
  RenderOptions render;
  render.width = engine.screenWidth();
  render.height = engine.screenHeight();
  render.device = options.device;
  render.samples = options.samples;
  render.partialRedraw = options.partialRedraw;
  // On failure the result is null, and `error` was handed to Renderer::Open to carry the reason.
  auto renderer = Renderer::Open(render, error);
  if (!renderer) return nullptr;
  return std::unique_ptr<FrameRenderer>(new FrameRenderer(engine, options, std::move(renderer)));
}

// Both caches are built on *renderer_, so the class must declare renderer_ ahead of them: members
// are initialised in declaration order and destroyed in reverse.
FrameRenderer::FrameRenderer(Engine& engine, const FrameRenderOptions& options, std::unique_ptr<Renderer> renderer)
    : engine_(engine), options_(options), renderer_(std::move(renderer)), textures_(*renderer_), models_(*renderer_) {}

FrameRenderer::~FrameRenderer() = default;

// Texts are drawn on the face that measured them, so they fill the
// rectangles layout gave them.
void FrameRenderer::FollowFont() {
  TextMeasure* measure = &engine_.System<TextMeasure>();
  if ((fontKnown_ && fontVersion_ == measure->fontVersion())) return;
  // The version is noted before the font is set, so a face that fails to load is logged once per
  // version and not on every frame. With no face, the renderer keeps the font it has.
  fontKnown_ = true;
  fontVersion_ = measure->fontVersion();
  if (auto face = measure->fontFace()) {
    std::string error;
    if (!renderer_->SetFont(*face, &error)) engine_.log().Error(error);
  }
}

bool FrameRenderer::Render() {
  // A failed resize is logged and the frame is still drawn. The sizes are compared again on each
  // call, so the resize is retried while they differ.
  if (engine_.screenWidth() != renderer_->width() || engine_.screenHeight() != renderer_->height()) {
    std::string error;
    if (!renderer_->Resize(engine_.screenWidth(), engine_.screenHeight(), &error)) engine_.log().Error(error);
  }
  // Must come before the walk, so that this frame's texts use the current face.
  FollowFont();
  Walk(engine_, *renderer_, textures_, models_, options_).Run();
  // The result is kept so that both caches end their frame whether or not the renderer reports
  // success.
  const bool drawn = renderer_->EndFrame();
  textures_.EndFrame();
  models_.EndFrame();
  return drawn;
}

bool FrameRenderer::ReadPixels(std::uint8_t* rgba, int width, int height, std::size_t stride) {
  return renderer_->ReadPixels(rgba, width, height, stride);
}

}  // namespace engine::gfx
