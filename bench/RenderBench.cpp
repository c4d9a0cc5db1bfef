// The render cost of a studio-sized frame at 1920 x 1080 on what EGL gives
// (llvmpipe with 4 threads on a machine without a GPU): ~200 quads, ~20 text
// blocks and ~50 lit meshes, drawn and waited for, and drawn and read back
// for an encoder; then the real studio, as the tests build it, drawn by the
// frame renderer from the engine's state after each frame, and as it plays, each
// frame redrawn only where it changed or whole. Printed against
// the 8 ms a frame may take.

#include <bench/BenchStudio.h>
#include <bench/BenchTimes.h>
#include <bench/ProcessCpu.h>

#include <engine/gfx/FrameRenderer.h>
#include <engine/gfx/Renderer.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace engine::gfx;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kGoalSeconds = 0.008;

struct Studio {
  std::unique_ptr<Renderer> renderer;
  std::vector<TextureId> pictures;
  std::vector<std::string> texts;
};

// One per sample count, kept for the whole run.
Studio& TheStudio(int samples) {
  static std::map<int, Studio> studios;
  if (auto it = studios.find(samples); it != studios.end()) return it->second;
  Studio& studio = studios[samples];
  studio = [samples] {
    Studio s;
    std::string error;
    s.renderer = Renderer::Open({kWidth, kHeight, -1, samples}, &error);
    if (!s.renderer) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return s;
    }
    for (int i = 0; i < 8; ++i) {
      std::vector<std::uint8_t> rgba(256 * 256 * 4);
      for (std::size_t p = 0; p < rgba.size(); p += 4) {
        rgba[p] = static_cast<std::uint8_t>(p * (i + 1));
        rgba[p + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba[p + 2] = static_cast<std::uint8_t>(40 * i);
        rgba[p + 3] = 255;
      }
      s.pictures.push_back(s.renderer->CreateTexture());
      s.renderer->UpdateTexture(s.pictures.back(), 1, {256, 256, 0, rgba.data()});
    }
    for (int i = 0; i < 20; ++i)
      s.texts.push_back("观众" + std::to_string(i) + "：欢迎来到直播间，点赞关注 Live " + std::to_string(i * 7) +
                        (i % 3 == 0 ? "\n第二行字幕 subtitle" : ""));
    return s;
  }();
  return studio;
}

void DrawStudio(Renderer& r, const Studio& s, int frame) {
  r.BeginFrame({0.1f, 0.1f, 0.12f, 1});
  Lighting lighting;
  lighting.ambient = {0.2f, 0.2f, 0.22f, 1};
  Light3D sun;
  sun.direction = {0.3f, -1, 0.5f};
  Light3D colour;
  colour.kind = LightKind::Point;
  colour.position = {-2, 2, 2};
  colour.color = {1, 0.3f, 0.6f, 1};
  colour.range = 8;
  Light3D strip;
  strip.kind = LightKind::Spot;
  strip.position = {2, 4, 0};
  strip.direction = {0, -1, 0.3f};
  strip.range = 12;
  lighting.lights = {sun, colour, strip};
  const Quat look = glm::quatLookAtLH(glm::normalize(Vec3(0, -0.3f, 1)), Vec3(0, 1, 0));
  r.Begin3D(Camera3D::Perspective({0, 2, -8}, look, 60, float(kWidth) / kHeight, 0.3f, 100), lighting);
  Material floor;
  floor.baseColor = {0.5f, 0.5f, 0.55f, 1};
  r.DrawMesh(r.cube(), floor, glm::scale(glm::translate(Mat4(1), {0, -1, 4}), {20, 0.2f, 20}));
  for (int i = 0; i < 49; ++i) {
    Material m;
    m.baseColor = {0.3f + 0.01f * i, 0.5f, 0.9f - 0.01f * i, i % 7 == 0 ? 0.6f : 1};
    m.transparent = i % 7 == 0;
    m.metallic = (i % 4) / 4.0f;
    m.baseColorTexture = i % 5 == 0 ? s.pictures[i % s.pictures.size()] : 0;
    Mat4 model = glm::translate(Mat4(1), {float(i % 7) * 1.4f - 4.2f, float(i / 7) * 0.5f - 0.5f, float(i / 7) * 1.3f});
    model = glm::rotate(model, 0.02f * float(frame + i), Vec3(0, 1, 0));
    r.DrawMesh(i % 2 ? r.sphere() : r.cube(), m, glm::scale(model, Vec3(0.8f)));
  }
  r.End3D();

  r.Begin2D();
  for (int i = 0; i < 200; ++i) {
    Quad q;
    q.rect = {float(i % 20) * 95 + 5, float(i / 20) * 105 + 5, 90, 60};
    q.texture = i % 3 == 0 ? 0 : s.pictures[i % s.pictures.size()];
    q.color = {1, 1, 1, i % 4 == 0 ? 0.7f : 1};
    if (i % 10 == 0) q.transform = Transform2D::Rotation(float(frame + i), {q.rect.x + 45, q.rect.y + 30});
    if (i % 25 == 0) r.PushClip({q.rect.x, q.rect.y, 60, 60});
    r.DrawQuad(q);
    if (i % 25 == 0) r.PopClip();
  }
  for (int i = 0; i < 20; ++i) {
    TextBlock t;
    t.text = s.texts[static_cast<std::size_t>(i)];
    t.rect = {float(i % 4) * 480 + 10, float(i / 4) * 200 + 40, 460, 80};
    t.fontSize = 24 + (i % 3) * 6;
    t.color = {1, 1, 0.8f, 1};
    t.horizontal = static_cast<HAlign>(i % 3);
    t.vertical = VAlign::Middle;
    if (i % 5 == 0) r.PushClip(t.rect);
    r.DrawText(t);
    if (i % 5 == 0) r.PopClip();
  }
  r.End2D();
}

void BM_RenderStudioFrame(benchmark::State& state) {
  Studio& s = TheStudio(static_cast<int>(state.range(0)));
  if (!s.renderer) return state.SkipWithError("no renderer");
  int frame = 0;
  double cpu = 0;
  {
    benchsupport::ProcessCpuSpan span(cpu);
    for (auto _ : state) {
      DrawStudio(*s.renderer, s, frame++);
      s.renderer->Finish();
    }
  }
  benchsupport::ReportProcessCpu(state, "RenderStudioFrame/" + std::to_string(state.range(0)), cpu);
}

void BM_RenderStudioFrameAndRead(benchmark::State& state) {
  Studio& s = TheStudio(static_cast<int>(state.range(0)));
  if (!s.renderer) return state.SkipWithError("no renderer");
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  int frame = 0;
  double cpu = 0;
  {
    benchsupport::ProcessCpuSpan span(cpu);
    for (auto _ : state) {
      DrawStudio(*s.renderer, s, frame++);
      s.renderer->ReadPixels(rgba.data(), kWidth, kHeight, kWidth * 4);
    }
  }
  benchsupport::ReportProcessCpu(state, "RenderStudioFrameAndRead/4", cpu);
}

// The floor under every frame: the clear, and with 1 the resolve and read-back.
void BM_RenderEmptyFrame(benchmark::State& state) {
  Studio& s = TheStudio(4);
  if (!s.renderer) return state.SkipWithError("no renderer");
  const bool read = state.range(0) != 0;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  double cpu = 0;
  {
    benchsupport::ProcessCpuSpan span(cpu);
    for (auto _ : state) {
      s.renderer->BeginFrame({0.1f, 0.1f, 0.12f, 1});
      if (read)
        s.renderer->ReadPixels(rgba.data(), kWidth, kHeight, kWidth * 4);
      else
        s.renderer->Finish();
    }
  }
  benchsupport::ReportProcessCpu(state, "RenderEmptyFrame/" + std::to_string(state.range(0)), cpu);
}

struct RealStudio {
  std::unique_ptr<testsupport::StudioRuntime> studio;
  std::unique_ptr<FrameRenderer> frames;
  std::unique_ptr<FrameRenderer> wholeFrames;  // draws every frame that changes whole
};

RealStudio MakeRealStudio() {
  RealStudio r;
  r.studio = benchsupport::MakeStudio();
  if (!r.studio) return r;
  r.studio->engine().SetScreenSize(kWidth, kHeight);
  r.studio->driver().Frame();
  std::string error;
  r.frames = FrameRenderer::Open(r.studio->engine(), {}, &error);
  FrameRenderOptions whole;
  whole.partialRedraw = false;
  if (r.frames) r.wholeFrames = FrameRenderer::Open(r.studio->engine(), whole, &error);
  if (!r.frames || !r.wholeFrames) std::fprintf(stderr, "%s\n", error.c_str());
  return r;
}

RealStudio& TheRealStudio() {
  static RealStudio real = MakeRealStudio();
  return real;
}

// A studio of its own for each row, so how much it changes a frame does not
// hang on how many frames the rows before ran.
RealStudio& ThePlayingStudio(bool partial) {
  static RealStudio playingPartly = MakeRealStudio(), playingWhole = MakeRealStudio();
  return partial ? playingPartly : playingWhole;
}

// The studio goes on between frames (outside the timing): the logo turns, texts and videos change.
// Standing still, a frame is the walk over the engine's state and nothing drawn.
void BM_RenderRealStudio(benchmark::State& state) {
  RealStudio& r = TheRealStudio();
  if (!r.frames) return state.SkipWithError("no studio or no renderer");
  const auto mode = state.range(0);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  std::optional<ReadTicket> pending;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (mode != 3) r.studio->driver().Frame();
    state.ResumeTiming();
    benchsupport::ProcessCpuSpan span(cpu);
    r.frames->Render();
    if (mode == 1) {
      r.frames->ReadPixels(rgba.data(), kWidth, kHeight, kWidth * 4);
    } else if (mode == 2) {
      auto ticket = r.frames->renderer().BeginRead();
      if (pending) r.frames->renderer().EndRead(*pending, rgba.data(), kWidth, kHeight, kWidth * 4);
      pending = ticket;
    } else {
      r.frames->renderer().Finish();
    }
  }
  if (pending) r.frames->renderer().EndRead(*pending, rgba.data(), kWidth, kHeight, kWidth * 4);
  benchsupport::ReportProcessCpu(state, "RenderRealStudio/" + std::to_string(state.range(0)), cpu);
}

std::map<std::string, double> drawnShares;

// The studio as it plays in the demo: each frame the logo turns, the marquee
// runs, the videos and the presenter go on, and every 10 frames a line of
// the chat changes; each frame read back while the next is drawn, as the
// frame output does. The argument: 1 redraws only what changed, 0 draws each
// frame whole.
void BM_RenderStudioPlaying(benchmark::State& state) {
  RealStudio& r = ThePlayingStudio(state.range(0) != 0);
  if (!r.frames || !r.wholeFrames) return state.SkipWithError("no studio or no renderer");
  FrameRenderer& frames = state.range(0) ? *r.frames : *r.wholeFrames;
  const std::string name = "RenderStudioPlaying/" + std::to_string(state.range(0));
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  std::optional<ReadTicket> pending;
  double cpu = 0, share = 0;
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++frame % 10 == 0)
      r.studio->rt().SendMessage("U3dAppInteractive", "GetText",
                                 R"({"Items":[{"code":"text_1","text":"观众)" + std::to_string(frame) +
                                     R"(：欢迎来到直播间","textColor":"#FFD700","font":"40"}]})");
    r.studio->driver().Frame();
    state.ResumeTiming();
    benchsupport::ProcessCpuSpan span(cpu);
    const auto before = frames.renderer().stats().framesDrawn;
    frames.Render();
    share += frames.renderer().stats().framesDrawn > before ? frames.renderer().stats().drawnShare : 0;
    auto ticket = frames.renderer().BeginRead();
    if (pending) frames.renderer().EndRead(*pending, rgba.data(), kWidth, kHeight, kWidth * 4);
    pending = ticket;
  }
  if (pending) frames.renderer().EndRead(*pending, rgba.data(), kWidth, kHeight, kWidth * 4);
  drawnShares[name] = frame > 0 ? share / frame : 0;
  state.counters["drawn_share"] = drawnShares[name];
  benchsupport::ReportProcessCpu(state, name, cpu);
}

}  // namespace

// The argument is the sample count: 4 as rendering runs, 1 to see what multisampling costs.
BENCHMARK(BM_RenderStudioFrame)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderEmptyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderStudioFrameAndRead)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
// The argument: 1 reads the frame back and waits for it; 2 reads each frame
// back while the next is drawn, as the frame output does; 3 draws a studio
// that stands still, so each frame changes nothing.
BENCHMARK(BM_RenderRealStudio)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderStudioPlaying)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "4", 0);  // llvmpipe's rasterizer threads, unless set
  std::map<std::string, double> times = benchsupport::RunBenchmarks(&argc, argv);
  if (Studio& s = TheStudio(4); s.renderer)
    std::printf("renderer: %s, %d samples, LP_NUM_THREADS=%s\n", s.renderer->device().renderer.c_str(),
                s.renderer->device().samples, std::getenv("LP_NUM_THREADS"));
  // CPU / 4: what the frame takes on 4 cores of its own, however loaded the machine is.
  const auto& cpu = benchsupport::ProcessCpuTimes();
  for (const char* name :
       {"RenderEmptyFrame/0", "RenderEmptyFrame/1", "RenderStudioFrame/4", "RenderStudioFrame/1",
        "RenderStudioFrameAndRead/4", "RenderRealStudio/0", "RenderRealStudio/1", "RenderRealStudio/2",
        "RenderRealStudio/3", "RenderStudioPlaying/0", "RenderStudioPlaying/1"}) {
    const double wall = times["BM_" + std::string(name) + "/real_time"];
    const auto it = cpu.find(name);
    if (wall <= 0 || it == cpu.end()) continue;
    std::printf("%s: %.2f ms, %.2f of the 8 ms goal; process CPU %.2f ms, / 4 cores %.2f of the goal\n", name,
                wall * 1000, wall / kGoalSeconds, it->second * 1000, it->second / 4 / kGoalSeconds);
    if (const auto d = drawnShares.find(name); d != drawnShares.end())
      std::printf("  %s: %.1f %% of the picture drawn per frame\n", name, d->second * 100);
  }
  return 0;
}
