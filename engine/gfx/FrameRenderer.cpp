#include <engine/gfx/FrameRenderer.h>

#include <engine/core/Engine.h>

namespace engine::gfx {

std::unique_ptr<FrameRenderer> FrameRenderer::Open(Engine& engine, const FrameRenderOptions& options,
                                                   std::string* error) {
  RenderOptions render;
  render.width = engine.screenWidth();
  render.height = engine.screenHeight();
  render.device = options.device;
  render.samples = options.samples;
  auto renderer = Renderer::Open(render, error);
  if (!renderer) return nullptr;
  return std::unique_ptr<FrameRenderer>(new FrameRenderer(engine, std::move(renderer)));
}

FrameRenderer::FrameRenderer(Engine& engine, std::unique_ptr<Renderer> renderer)
    : engine_(engine), renderer_(std::move(renderer)) {}

FrameRenderer::~FrameRenderer() = default;

void FrameRenderer::Render() {
  if (engine_.screenWidth() != renderer_->width() || engine_.screenHeight() != renderer_->height()) {
    std::string error;
    if (!renderer_->Resize(engine_.screenWidth(), engine_.screenHeight(), &error)) engine_.log().Error(error);
  }
  renderer_->BeginFrame(Color{0, 0, 0, 1});
  renderer_->Finish();
}

bool FrameRenderer::ReadPixels(std::uint8_t* rgba, int width, int height, std::size_t stride) {
  return renderer_->ReadPixels(rgba, width, height, stride);
}

}  // namespace engine::gfx
