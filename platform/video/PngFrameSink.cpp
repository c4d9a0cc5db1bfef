/*
 * Writes each RGBA frame as a PNG of its own, packing the rows first when the stride is wider than
 * a row. The folder is made and checked on opening, so a frame only needs a name, encoding and a
 * write. No file stays open between frames, so closing has nothing to complete.
 */
#include <platform/video/PngFrameSink.h>

#include <platform/fs/FileSystem.h>
#include <platform/image/PngWriter.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace platform {

namespace {

class PngFrameSink final : public FrameSink {
 public:
  explicit PngFrameSink(std::string dir) : dir_(std::move(dir)) {}

  bool Frame(const VideoFrame& frame, std::string* error) override {
    const std::string name = PngFrameName(frame.number);
    const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
    // Must pass before the span below is formed: it proves that pixels is set, the sizes are
    // positive and the stride covers a row.
    if (!frame.Whole()) return Fail("frame " + std::to_string(frame.number) + " holds no picture of its size", error);
    if (frame.format != PixelFormat::Rgba)
      return Fail("frame " + std::to_string(frame.number) + " is not an RGBA picture", error);
    std::span<const std::uint8_t> rgba(frame.pixels->data(), row * static_cast<std::size_t>(frame.height));
    // At width 100 and stride 448, 400 bytes of each row are copied. packed_ is a member so that
    // its memory serves the next frame too.
    if (static_cast<std::size_t>(frame.stride) != row) {
      // The encoder takes packed rows.
      packed_.resize(rgba.size());
      for (int y = 0; y < frame.height; ++y)
        std::memcpy(packed_.data() + static_cast<std::size_t>(y) * row,
                    frame.pixels->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.stride), row);
      rgba = packed_;
    }
    const auto png = EncodePng(frame.width, frame.height, rgba);
    if (!png) return Fail("frame " + std::to_string(frame.number) + " cannot be encoded", error);
    // WriteFile's sentence names the file and the reason.
    return fs::WriteFile(dir_ + "/" + name, *png, error);
  }
  bool Audio(std::span<const float>, std::string*) override { return true; }
  bool Close(std::string*) override { return true; }

 private:
  bool Fail(const std::string& why, std::string* error) const {
    if (error) *error = "The frame pictures in '" + dir_ + "': " + why + ".";
    return false;
  }

  std::string dir_;
  std::vector<std::uint8_t> packed_;
};

}  // namespace

// Names sort in frame order up to 999999; larger numbers keep all their digits.
std::string PngFrameName(std::int64_t number) { return fmt::format("frame-{:06d}.png", number); }

std::unique_ptr<FrameSink> OpenPngSink(const std::string& dir, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<FrameSink> {
    if (error) *error = "The frame pictures cannot go to '" + dir + "': " + why + ".";
    return nullptr;
  };
  if (dir.empty()) return fail("no folder was given");
  if (!fs::CreateDirectories(dir, error)) return nullptr;
  // Creating files in a folder takes both write and search permission, and a folder that already
  // existed may lack either.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return fail(std::strerror(errno));
  return std::make_unique<PngFrameSink>(dir);
}

}  // namespace platform
