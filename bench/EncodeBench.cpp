// What encoding a rendered 1920 x 1080 frame into the MP4 file costs, with the
// writer's settings (x264 veryfast, CRF 23, sliced threads, no lookahead or
// B-pictures, 30 fps, AAC sound), against the 33 ms a frame may take at 30 fps: by the
// writer alone with the threads FFmpeg picks and with 4, from RGBA (converted
// by swscale) and from the YUV 4:2:0 planes the renderer's device hands the
// frame output, in wall time and in CPU of every thread, and by the frame
// thread handing 4-thread YUV frames to the paced pipeline (what a demo run
// back to back waits for).

#include <bench/BenchTimes.h>
#include <bench/ProcessCpu.h>

#include <platform/log/Logger.h>
#include <platform/video/FramePipeline.h>
#include <platform/video/Mp4FrameSink.h>
#include <platform/video/Mp4Writer.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kRate = 22050;
constexpr double kBudgetSeconds = 1.0 / kFps;

// A studio-like picture: a soft gradient, panels that slide, a little grain.
void Draw(std::vector<std::uint8_t>& rgba, int n) {
  std::uint32_t seed = 12345u + static_cast<std::uint32_t>(n);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = rgba.data() + static_cast<std::size_t>(y) * kWidth * 4;
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>(seed >> 30);
      const bool panel = ((x + n * 8) / 240 + y / 180) % 3 == 0;
      row[x * 4 + 0] = static_cast<std::uint8_t>((panel ? 200 : x * 255 / kWidth) + grain);
      row[x * 4 + 1] = static_cast<std::uint8_t>((panel ? 60 : y * 255 / kHeight) + grain);
      row[x * 4 + 2] = static_cast<std::uint8_t>(panel ? 40 : 128 + grain);
      row[x * 4 + 3] = 255;
    }
  }
}

// A few different pictures, drawn before the clock starts.
const std::vector<std::vector<std::uint8_t>>& Pictures() {
  static const auto pictures = [] {
    std::vector<std::vector<std::uint8_t>> p(8,
                                             std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 4));
    for (std::size_t i = 0; i < p.size(); ++i) Draw(p[i], static_cast<int>(i));
    return p;
  }();
  return pictures;
}

// The same pictures as the device converts them: BT.709 limited range,
// chroma the mean of 2 x 2 pixels.
const std::vector<std::vector<std::uint8_t>>& YuvPictures() {
  static const auto pictures = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& rgba : Pictures()) {
      std::vector<std::uint8_t> yuv(static_cast<std::size_t>(kWidth) * kHeight * 3 / 2);
      auto at = [&](int x, int y, int c) { return rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4 + c] / 255.0; };
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          yuv[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(
              std::lround(16 + 219 * (0.2126 * at(x, y, 0) + 0.7152 * at(x, y, 1) + 0.0722 * at(x, y, 2))));
      std::uint8_t* u = yuv.data() + kWidth * kHeight;
      std::uint8_t* v = u + kWidth / 2 * kHeight / 2;
      for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
          double m[3];
          for (int c = 0; c < 3; ++c)
            m[c] = (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                    at(2 * x + 1, 2 * y + 1, c)) /
                   4;
          const std::size_t i = static_cast<std::size_t>(y) * kWidth / 2 + x;
          u[i] = static_cast<std::uint8_t>(
              std::lround(128 + 224 * ((-0.2126 * m[0] - 0.7152 * m[1]) / 1.8556 + 0.5 * m[2])));
          v[i] = static_cast<std::uint8_t>(
              std::lround(128 + 224 * (0.5 * m[0] - (0.7152 * m[1] + 0.0722 * m[2]) / 1.5748)));
        }
      out.push_back(std::move(yuv));
    }
    return out;
  }();
  return pictures;
}

std::vector<float> Sound(std::int64_t n) {
  std::vector<float> out(kRate / kFps);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<float>(
        0.3 * std::sin(2 * M_PI * 440 * static_cast<double>(n * kRate / kFps + static_cast<std::int64_t>(i)) / kRate));
  return out;
}

std::string OutputPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()) + ".mp4"))
      .string();
}

platform::Mp4Settings Settings(int threads) {
  platform::Mp4Settings s;
  s.width = kWidth;
  s.height = kHeight;
  s.fps = kFps;
  s.audioRate = kRate;
  s.threads = threads;
  return s;
}

// range(0): encoder threads; range(1): 1 for YUV pictures, 0 for RGBA.
void BM_EncodeFrame1080p(benchmark::State& state) {
  const bool yuv = state.range(1) != 0;
  const auto& pictures = yuv ? YuvPictures() : Pictures();
  const std::string path = OutputPath("encode-bench");
  std::string error;
  auto writer = platform::Mp4Writer::Open(path, Settings(static_cast<int>(state.range(0))), &error);
  if (!writer) return state.SkipWithError(error.c_str());
  std::int64_t n = 0;
  double cpu = 0;
  {
    benchsupport::ProcessCpuSpan span(cpu);
    for (auto _ : state) {
      const auto& picture = pictures[static_cast<std::size_t>(n) % pictures.size()];
      const bool written = yuv ? writer->WriteYuvFrame(picture.data(), n, &error)
                               : writer->WriteFrame(picture.data(), kWidth * 4, n, &error);
      if (!written || !writer->WriteAudio(Sound(n), &error)) return state.SkipWithError(error.c_str());
      ++n;
    }
    // What the encoder still holds is part of the cost.
    if (!writer->Close(&error)) state.SkipWithError(error.c_str());
  }
  benchsupport::ReportProcessCpu(
      state, "EncodeFrame1080p/" + std::to_string(state.range(0)) + "/" + std::to_string(state.range(1)), cpu);
  // The size at the same CRF tells what the settings give up in compression.
  state.counters["kB_per_frame"] = static_cast<double>(std::filesystem::file_size(path)) / 1e3 / static_cast<double>(n);
  std::filesystem::remove(path);
}

void BM_PacedPipelineFrame1080p(benchmark::State& state) {
  const auto& pictures = YuvPictures();
  const std::string path = OutputPath("pipeline-bench");
  std::string error;
  auto sink = platform::OpenMp4Sink(path, Settings(4), &error);
  if (!sink) return state.SkipWithError(error.c_str());
  platform::Logger log;
  platform::FramePipeline pipeline(std::move(sink), {}, log);
  std::int64_t n = 0;
  for (auto _ : state) {
    // The frame thread's part: a buffer, the readback (a copy here), the hand-over.
    auto pixels = pipeline.Buffer(pictures[0].size());
    const auto& picture = pictures[static_cast<std::size_t>(n) % pictures.size()];
    std::memcpy(pixels->data(), picture.data(), picture.size());
    pipeline.PushAudio(Sound(n));
    if (pipeline.Push({std::move(pixels), kWidth, kHeight, kWidth, n, n, platform::PixelFormat::Yuv420}) !=
        platform::FramePush::Queued)
      return state.SkipWithError("the pipeline stopped");
    ++n;
  }
  const auto report = pipeline.Finish();
  if (!report.error.empty()) state.SkipWithError(report.error.c_str());
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_EncodeFrame1080p)
    ->Args({0, 0})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_PacedPipelineFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

int main(int argc, char** argv) {
  std::map<std::string, double> t = benchsupport::RunBenchmarks(&argc, argv);
  const double automatic = t["BM_EncodeFrame1080p/0/0/min_time:3.000/real_time"];
  const double four = t["BM_EncodeFrame1080p/4/0/min_time:3.000/real_time"];
  const double fourYuv = t["BM_EncodeFrame1080p/4/1/min_time:3.000/real_time"];
  const double paced = t["BM_PacedPipelineFrame1080p/min_time:3.000/real_time"];
  const auto& cpu = benchsupport::ProcessCpuTimes();
  auto cpuOf = [&](const char* name) { return cpu.count(name) ? cpu.at(name) : 0.0; };
  std::printf(
      "encode 1920 x 1080 at %d fps (x264 veryfast, CRF 23, AAC): from RGBA %.1f ms a frame with FFmpeg's threads, "
      "%.1f ms with 4; %.2f and %.2f of the %.1f ms frame budget; with 4, %.1f ms of CPU (swscale's RGBA to YUV "
      "included); from YUV with 4, %.1f ms, %.1f ms of CPU\n",
      kFps, automatic * 1e3, four * 1e3, automatic / kBudgetSeconds, four / kBudgetSeconds, kBudgetSeconds * 1e3,
      cpuOf("EncodeFrame1080p/4/0") * 1e3, fourYuv * 1e3, cpuOf("EncodeFrame1080p/4/1") * 1e3);
  std::printf("paced pipeline: the frame thread waits %.1f ms a frame, %.2f of the budget (goal <= 1)\n", paced * 1e3,
              paced / kBudgetSeconds);
  return 0;
}
