#pragma once
// Small scenes drawn straight through the renderer, for the golden pictures.
// Each takes what a fault would get wrong, so a test can draw it wrongly on
// purpose and see the comparison fail.

#include <tests/engine/gfx/GoldenImage.h>

#include <engine/gfx/Renderer.h>

#include <functional>

namespace gfxtest {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 180;

struct SceneFaults {
  engine::gfx::Transform2D transform;   // applied after every 2D placement
  engine::gfx::Color tint{1, 1, 1, 1};  // multiplies every colour
  bool clip = true;                     // false: masks do not clip
};

void DrawLitBox(engine::gfx::Renderer& r, const SceneFaults& faults = {});
// The 64 x 64 picture DrawTexturedQuads shows: red top-left, green top-right,
// blue bottom-left, white bottom-right, in a black frame.
engine::gfx::TextureId MakeQuadrantsTexture(engine::gfx::Renderer& r);
void DrawTexturedQuads(engine::gfx::Renderer& r, engine::gfx::TextureId quadrants, const SceneFaults& faults = {});
void DrawCjkText(engine::gfx::Renderer& r, const SceneFaults& faults = {});
void DrawClippedPanel(engine::gfx::Renderer& r, const SceneFaults& faults = {});
void DrawParticleBurst(engine::gfx::Renderer& r, const SceneFaults& faults = {});

// Draws with `draw` (which begins its own frame) and reads the frame back.
Frame Capture(engine::gfx::Renderer& r, const std::function<void(engine::gfx::Renderer&)>& draw);

}  // namespace gfxtest
