#pragma once
// Draws what the viewer sees from the engine's state, after a frame's
// layout, in this order:
//   1. the main camera's background colour, then the 3D scene through that
//      camera: mesh renderers and the models' mesh nodes lit by the lights and an ambient term, raw
//      images and images with a picture outside any canvas as flat quads in
//      the world (a 2D studio's background video), particles as
//      camera-facing quads;
//   2. the canvases, by sorting order, then in the order they come in the
//      scenes; inside one, each object's graphics before its children, as the
//      UI ray caster orders them: images, raw images, texts, slider tracks; a
//      mask clips its object's children; a button tints its object's images;
//   3. the immediate-mode labels of the last GUI step.
// Texts are drawn on the face text measurement uses, with the lines layout
// measured. Without a main camera only the UI is drawn, on black. Opened
// only when frames are wanted (--render, --frames, the C API's frame call,
// the preview's rendered view), so a headless runtime never loads GL.
//
//   auto frames = FrameRenderer::Open(engine, {}, &error);  // the engine's screen size
//   engine.Tick(dt);
//   frames->Render();                                      // the state as the frame left it; false: as before
//   frames->ReadPixels(rgba, w, h, stride);                // rows top-down
//
// One thread at a time: the frame thread, between ticks.

#include <engine/gfx/ModelMeshCache.h>
#include <engine/gfx/Renderer.h>
#include <engine/gfx/TextureCache.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace engine::gfx {

struct FrameRenderOptions {
  int device = -1;  // index among the EGL devices; -1: the first that works
  int samples = 4;
  Color ambient{0.28f, 0.28f, 0.3f, 1};  // light everywhere, on top of the scene's lights
  bool partialRedraw = true;             // false: every frame that changes is drawn whole
};

class FrameRenderer {
 public:
  // nullptr with a sentence in *error naming what is missing.
  static std::unique_ptr<FrameRenderer> Open(Engine& engine, const FrameRenderOptions& options, std::string* error);
  ~FrameRenderer();
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  int width() const { return renderer_->width(); }
  int height() const { return renderer_->height(); }

  // Draws the engine's current state; follows a change of the screen size.
  // False when the state drawn is what the frame before showed, to the
  // pixel (same camera, transforms, UI, texts, picture versions): nothing is
  // drawn and the framebuffer keeps that picture.
  bool Render();
  // The last rendered frame, rows top-down; `width` and `height` must be the frame's.
  bool ReadPixels(std::uint8_t* rgba, int width, int height, std::size_t stride);

  Renderer& renderer() { return *renderer_; }
  const TextureCache& textures() const { return textures_; }
  const ModelMeshCache& models() const { return models_; }

 private:
  class Walk;
  FrameRenderer(Engine& engine, const FrameRenderOptions& options, std::unique_ptr<Renderer> renderer);
  void FollowFont();

  Engine& engine_;
  FrameRenderOptions options_;
  std::unique_ptr<Renderer> renderer_;
  TextureCache textures_;
  ModelMeshCache models_;
  bool fontKnown_ = false;
  std::uint64_t fontVersion_ = 0;
};

}  // namespace engine::gfx
