/*
 * Draws small fixed scenes with direct renderer calls and reads the finished picture back. Capture
 * runs a drawing function and then copies the pixels out; each scene begins its own frame and
 * closes the 2D or 3D pass it opens. SceneFaults runs through the scenes: its tint multiplies the
 * background, surface, quad, text and particle colours but not the lights, its transform reaches
 * 2D items through Faulty, and its clip flag matters only to the clipped panel. The textured quads
 * need a texture made beforehand on the same renderer.
 */
#include <tests/engine/gfx/GfxScenes.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace gfxtest {

using namespace engine::gfx;

namespace {

Camera3D LookAt(Vec3 eye, Vec3 target, float aspect) {
  // Left-handed, with y up. The eye and the target must differ, and the view must not run straight
  // up or down, or no rotation can be worked out.
  const Quat rotation = glm::quatLookAtLH(glm::normalize(target - eye), Vec3(0, 1, 0));
  return Camera3D::Perspective(eye, rotation, 60, aspect, 0.3f, 100);
}

// Scales first, then turns, then moves, so the position is not scaled: with scale 2 and position
// 5, a point at 1 lands on 7, not 12.
Mat4 Place(Vec3 position, Vec3 eulerDegrees, Vec3 scale) {
  Mat4 m = glm::translate(Mat4(1), position);
  m *= glm::mat4_cast(Quat(glm::radians(eulerDegrees)));
  return glm::scale(m, scale);
}

// A picture whose corners tell every flip and turn apart: red top-left,
// green top-right, blue bottom-left, white bottom-right, a black frame.
std::vector<std::uint8_t> Quadrants(int size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      const bool right = x >= size / 2, bottom = y >= size / 2;
      const bool frame = x < 3 || y < 3 || x >= size - 3 || y >= size - 3;
      // The conditional applies to the whole `||` expression: 255 in the top-left and bottom-right
      // quarters, 0 in the other two.
      p[0] = frame ? 0 : (!bottom && !right) || (bottom && right) ? 255 : 0;
      p[1] = frame ? 0 : (!bottom && right) || (bottom && right) ? 255 : 0;
      p[2] = frame ? 0 : bottom ? 255 : 0;
      p[3] = 255;
    }
  return rgba;
}

// Works on a copy. The fault's transform is multiplied on the left, so it acts after the quad's
// own placement; the default transform and white tint change nothing.
Quad Faulty(Quad q, const SceneFaults& f) {
  q.transform = f.transform * q.transform;
  q.color *= f.tint;
  return q;
}

TextBlock Faulty(TextBlock t, const SceneFaults& f) {
  // The block's rectangle is left alone, so the text is laid out as usual and only its placement
  // moves.
  t.transform = f.transform * t.transform;
  t.color *= f.tint;
  return t;
}

}  // namespace

Frame Capture(Renderer& r, const std::function<void(Renderer&)>& draw) {
  draw(r);
  Frame frame{r.width(), r.height(), std::vector<std::uint8_t>(static_cast<std::size_t>(r.width()) * r.height() * 4)};
  // A failed read gives a frame with its size but no pixels.
  if (!r.ReadPixels(frame.rgba.data(), frame.width, frame.height, static_cast<std::size_t>(frame.width) * 4))
    frame.rgba.clear();
  return frame;
}

void DrawLitBox(Renderer& r, const SceneFaults& f) {
  r.BeginFrame(Color(0.08f, 0.09f, 0.12f, 1) * f.tint);
  Lighting lighting;
  lighting.ambient = {0.12f, 0.12f, 0.14f, 1};
  Light3D sun;
  sun.direction = {0.5f, -1.0f, 0.8f};
  sun.intensity = 0.9f;
  Light3D lamp;
  lamp.kind = LightKind::Point;
  lamp.position = {-1.4f, 0.6f, -1.2f};
  lamp.color = {1.0f, 0.25f, 0.1f, 1};
  lamp.intensity = 2.0f;
  lamp.range = 3.5f;
  lighting.lights = {sun, lamp};
  // The cast matters: 320 / 180 in whole numbers would give an aspect of 1 instead of about 1.78.
  r.Begin3D(LookAt({0, 1.6f, -4}, {0, 0, 0}, static_cast<float>(kWidth) / kHeight), lighting);
  Material floor;
  floor.baseColor = Color(0.55f, 0.55f, 0.6f, 1) * f.tint;
  floor.roughness = 0.9f;
  r.DrawMesh(r.cube(), floor, Place({0, -0.55f, 0}, {0, 0, 0}, {6, 0.1f, 6}));
  Material box;
  box.baseColor = Color(0.3f, 0.55f, 0.95f, 1) * f.tint;
  box.roughness = 0.4f;
  r.DrawMesh(r.cube(), box, Place({-0.3f, 0, 0}, {0, 35, 0}, {1, 1, 1}));
  Material ball;
  ball.baseColor = Color(0.95f, 0.85f, 0.4f, 1) * f.tint;
  ball.metallic = 0.2f;
  ball.roughness = 0.3f;
  r.DrawMesh(r.sphere(), ball, Place({1.2f, -0.1f, -0.4f}, {0, 0, 0}, {0.8f, 0.8f, 0.8f}));
  r.End3D();
}

TextureId MakeQuadrantsTexture(Renderer& r) {
  const TextureId texture = r.CreateTexture();
  const std::vector<std::uint8_t> pixels = Quadrants(64);
  // The pixels are a local vector, so they are gone once this function returns.
  r.UpdateTexture(texture, 1, {64, 64, 0, pixels.data()});
  return texture;
}

// The third quad's source rectangle runs from 0.1 to 0.4 of the picture, about pixels 6 to 26 of
// 64, which is inside the red quarter and clear of its frame.
void DrawTexturedQuads(Renderer& r, TextureId texture, const SceneFaults& f) {
  r.BeginFrame(Color(0.2f, 0.2f, 0.22f, 1) * f.tint);
  r.Begin2D();
  r.DrawQuad(Faulty({{16, 40, 100, 100}, {}, {1, 1, 1, 1}, texture}, f));
  // Turned 30 degrees about its centre, tinted.
  r.DrawQuad(Faulty({{140, 40, 100, 100}, Transform2D::Rotation(30, {190, 90}), {1, 1, 0.5f, 1}, texture}, f));
  // Only the top-left quarter of the picture: red.
  r.DrawQuad(Faulty({{262, 110, 48, 48}, {}, {1, 1, 1, 1}, texture, {0.1f, 0.1f, 0.3f, 0.3f}}, f));
  // A flat half-transparent bar over part of the first quad.
  r.DrawQuad(Faulty({{8, 12, 300, 20}, {}, {0.1f, 0.9f, 0.4f, 0.6f}}, f));
  r.End2D();
}

void DrawCjkText(Renderer& r, const SceneFaults& f) {
  r.BeginFrame(Color(0.05f, 0.07f, 0.2f, 1) * f.tint);
  r.Begin2D();
  const struct {
    const char* text;
    HAlign align;
    Color color;
    float y;
  } lines[] = {
      {"左对齐 Left 文字", HAlign::Left, {1.0f, 0.85f, 0.2f, 1}, 124},
      {"居中 Center 直播间", HAlign::Center, {0.3f, 0.95f, 1.0f, 1}, 72},
      {"右对齐 Right 点赞", HAlign::Right, {1.0f, 0.45f, 0.7f, 1}, 20},
  };
  for (const auto& line : lines) {
    const Rect rect{12, line.y, 296, 40};
    // Drawn before the text and from the same rectangle, so the band shows the edges the line is
    // aligned to.
    r.DrawQuad(Faulty({rect, {}, {1, 1, 1, 0.12f}}, f));
    TextBlock block;
    block.text = line.text;
    block.rect = rect;
    block.fontSize = 22;
    block.color = line.color;
    block.horizontal = line.align;
    block.vertical = VAlign::Middle;
    r.DrawText(Faulty(block, f));
  }
  r.End2D();
}

void DrawClippedPanel(Renderer& r, const SceneFaults& f) {
  r.BeginFrame(Color(0.12f, 0.1f, 0.1f, 1) * f.tint);
  r.Begin2D();
  const Rect panel{60, 70, 200, 56};
  r.DrawQuad(Faulty({panel, {}, {0.25f, 0.28f, 0.35f, 1}}, f));
  if (f.clip) r.PushClip(panel);
  // A marquee line longer than its panel, already scrolled in from the right.
  TextBlock marquee;
  marquee.text = "欢迎来到直播间，这是一条很长的跑马灯文字 marquee";
  marquee.rect = {120, panel.y, 600, panel.height};
  marquee.fontSize = 24;
  marquee.color = {1, 1, 1, 1};
  marquee.vertical = VAlign::Middle;
  r.DrawText(Faulty(marquee, f));
  // Spans x 30 to 90, so the panel's clip at 60 leaves its right half.
  r.DrawQuad(Faulty({{30, 80, 60, 12}, {}, {0.9f, 0.2f, 0.2f, 1}}, f));
  // A nested mask clips to both rectangles.
  if (f.clip) r.PushClip({220, 40, 100, 60});
  // The panel and the nested clip overlap only at x 220 to 260, y 70 to 100, so a 40 by 30 patch
  // of this quad shows.
  r.DrawQuad(Faulty({{200, 30, 120, 80}, {}, {0.2f, 0.8f, 0.3f, 0.8f}}, f));
  // Both pops depend on the same flag as the pushes, which keeps the clip stack balanced. They
  // come before the last text, which lies below the panel and would be cut away.
  if (f.clip) r.PopClip();
  if (f.clip) r.PopClip();
  TextBlock below;
  below.text = "面板之外 outside";
  below.rect = {60, 20, 200, 40};
  below.fontSize = 18;
  below.color = {0.9f, 0.9f, 0.5f, 1};
  below.horizontal = HAlign::Center;
  below.vertical = VAlign::Middle;
  r.DrawText(Faulty(below, f));
  r.End2D();
}

void DrawParticleBurst(Renderer& r, const SceneFaults& f) {
  r.BeginFrame(Color(0.02f, 0.02f, 0.05f, 1) * f.tint);
  r.Begin3D(LookAt({0, 0, -6}, {0, 0, 0}, static_cast<float>(kWidth) / kHeight), {{0.3f, 0.3f, 0.3f, 1}, {}});
  Material core;
  core.baseColor = Color(1, 0.95f, 0.8f, 1) * f.tint;
  core.unlit = true;
  r.DrawMesh(r.sphere(), core, Place({0, 0, 0}, {0, 0, 0}, {0.9f, 0.9f, 0.9f}));
  // Spread over a sphere's shell by the golden angle, hue by index.
  std::vector<Particle> burst;
  const int count = 160;
  for (int i = 0; i < count; ++i) {
    const float t = (static_cast<float>(i) + 0.5f) / count;
    const float y = 1 - 2 * t, ring = std::sqrt(1 - y * y), angle = 2.39996323f * static_cast<float>(i);
    // The remainder runs from 0 to 10, giving radii from 1.1 to 2.4, and jumps between neighbours:
    // index 0 gives 1.1, index 1 gives 1.62.
    const float radius = 1.1f + 1.3f * static_cast<float>((i * 37) % 11) / 10.0f;
    const float hue = static_cast<float>(i % 6) / 6.0f * 6.28318f;
    Particle p;
    p.position = Vec3(ring * std::cos(angle), y, ring * std::sin(angle)) * radius;
    // Stretches the burst sideways after the radius is applied, to fill the wide picture.
    p.position.x *= 1.6f;
    p.size = 0.22f + 0.2f * static_cast<float>(i % 3) / 2.0f;
    // The three cosines are about a third of a turn apart, so each channel stays between 0.2 and
    // 1. At hue 0 red is 1 and green and blue are about 0.4.
    p.color = Color(0.6f + 0.4f * std::cos(hue), 0.6f + 0.4f * std::cos(hue - 2.1f), 0.6f + 0.4f * std::cos(hue + 2.1f),
                    0.9f) *
              f.tint;
    burst.push_back(p);
  }
  r.DrawParticles(burst);
  r.End3D();
}

}  // namespace gfxtest
