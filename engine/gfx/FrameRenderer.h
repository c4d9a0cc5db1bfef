#pragma once
// Draws what the viewer sees from the engine's state, after a frame's
// layout: the main camera's clear colour and the 3D scene through it, then
// the UI canvases in drawing order, then the immediate-mode labels. Opened
// only when frames are wanted (--render, --frames, the C API's frame call,
// the preview's rendered view), so a headless runtime never loads GL.
//
//   auto frames = FrameRenderer::Open(engine, {}, &error);  // the engine's screen size
//   engine.Tick(dt);
//   frames->Render();                                      // the state as the frame left it
//   frames->ReadPixels(rgba, w, h, stride);                // rows top-down
//
// One thread at a time: the frame thread, between ticks.

#include <engine/gfx/Renderer.h>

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
  void Render();
  // The last rendered frame, rows top-down; `width` and `height` must be the frame's.
  bool ReadPixels(std::uint8_t* rgba, int width, int height, std::size_t stride);

  Renderer& renderer() { return *renderer_; }

 private:
  FrameRenderer(Engine& engine, std::unique_ptr<Renderer> renderer);

  Engine& engine_;
  std::unique_ptr<Renderer> renderer_;
};

}  // namespace engine::gfx
