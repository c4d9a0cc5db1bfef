/*
 * Checks a rendered frame against a stored PNG pixel by pixel, or overwrites that PNG when the
 * environment asks for it. MatchesGolden decodes the stored picture, asks DifferingShare how many
 * pixels are off and, past the limit, writes the actual frame and a diff picture. Differs is the
 * one per-pixel test behind both the share and the diff, so the red pixels of a diff are exactly
 * the ones counted.
 */
#include <tests/engine/gfx/GoldenImage.h>

#include <platform/image/Image.h>
#include <platform/image/PngWriter.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gfxtest {

namespace {

namespace stdfs = std::filesystem;

stdfs::path GoldenDir() {
  return stdfs::path(VSTUDIO_TEST_ASSETS).parent_path() / "tests" / "engine" / "gfx" / "golden";
}
stdfs::path OutputDir() { return stdfs::path(VSTUDIO_BINARY_DIR) / "tests" / "engine" / "gfx"; }

bool WritePng(const stdfs::path& path, const Frame& frame) {
  auto png = platform::EncodePng(frame.width, frame.height, frame.rgba);
  if (!png) return false;
  // The error code only keeps directory creation from throwing; if the directory is still missing,
  // the stream fails to open and the return value says so.
  std::error_code ec;
  stdfs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(png->data(), static_cast<std::streamsize>(png->size()));
  return static_cast<bool>(out);
}

// Alpha counts like the colours. The limit itself still passes: 100 against 124 matches, 100
// against 125 differs.
bool Differs(const std::uint8_t* a, const std::uint8_t* b) {
  for (int c = 0; c < 4; ++c)
    if (std::abs(int(a[c]) - int(b[c])) > kChannelTolerance) return true;
  return false;
}

}  // namespace

bool UpdatingGoldens() {
  const char* update = std::getenv("VSTUDIO_UPDATE_GOLDEN");
  // Unset, empty and "0" mean comparing; any other value, even "false", means rewriting.
  return update && *update && std::string(update) != "0";
}

double DifferingShare(const Frame& a, const Frame& b) {
  // Leaving here also guards the loop, which indexes b with a's offsets, and the division by a's
  // pixel count.
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 1;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) differing += Differs(&a.rgba[i], &b.rgba[i]);
  return static_cast<double>(differing) / static_cast<double>(a.rgba.size() / 4);
}

::testing::AssertionResult MatchesGolden(const std::string& name, const Frame& frame, bool writeFiles) {
  const stdfs::path golden = GoldenDir() / (name + ".png");
  if (UpdatingGoldens()) {
    // A caller that passes false expects a mismatch, so failure is the answer that suits it here.
    if (!writeFiles) return ::testing::AssertionFailure() << "pictures are being rewritten; nothing compared";
    if (!WritePng(golden, frame)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "wrote " << golden;
  }
  std::ifstream in(golden, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string why;
  auto expected = platform::DecodeImage(bytes.str(), &why);
  Frame want;
  if (expected) want = {expected->width, expected->height, std::move(expected->rgba)};
  const double share = expected ? DifferingShare(frame, want) : 1;
  if (share <= kDifferingShare) return ::testing::AssertionSuccess();

  auto failure = ::testing::AssertionFailure();
  if (!expected)
    failure << "no expected picture " << golden << " (" << why << "); ";
  else
    failure << name << ": " << share * 100 << " % of the pixels differ (at most " << kDifferingShare * 100 << " %); ";
  if (writeFiles) {
    const stdfs::path actual = OutputDir() / (name + ".actual.png");
    WritePng(actual, frame);
    failure << "actual in " << actual;
    // A share below 1 proves that the sizes agree, so want can be indexed with frame's offsets.
    if (expected && share < 1) {
      Frame diff{frame.width, frame.height, std::vector<std::uint8_t>(frame.rgba.size())};
      for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
        const bool differs = Differs(&frame.rgba[i], &want.rgba[i]);
        // Dividing the sum by 12 gives a quarter of the mean: white becomes 765 / 12 = 63, dark
        // enough for red to stand out.
        const std::uint8_t grey =
            static_cast<std::uint8_t>((frame.rgba[i] + frame.rgba[i + 1] + frame.rgba[i + 2]) / 12);
        diff.rgba[i] = differs ? 255 : grey;
        diff.rgba[i + 1] = differs ? 0 : grey;
        diff.rgba[i + 2] = differs ? 0 : grey;
        diff.rgba[i + 3] = 255;
      }
      const stdfs::path diffPath = OutputDir() / (name + ".diff.png");
      WritePng(diffPath, diff);
      failure << ", differences in " << diffPath;
    }
  }
  return failure;
}

}  // namespace gfxtest
