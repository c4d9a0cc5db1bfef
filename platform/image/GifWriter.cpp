/*
 * Encodes an animation in two passes over its frames. The first collects one palette for all of
 * them, the second writes each frame's pixels as indices into it. The palette has to be complete
 * before the header goes out, because its size sets both the colour table and the code width of
 * the image data. Image codes pass through a bit packer that cuts them into length-prefixed
 * blocks.
 */
#include <platform/image/GifWriter.h>

#include <platform/bytes/LittleEndian.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxColours = 256;
constexpr int kMaxSide = 0xFFFF;
constexpr std::uint8_t kOpaqueAlpha = 128;
constexpr std::size_t kMaxSubBlock = 255;

void Put8(std::string& out, unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); }

// Gives 0xRRGGBB without alpha, so opaque pixels that differ only in alpha share a palette entry.
std::uint32_t Rgb(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]; }

// Packs codes LSB first and cuts them into data sub-blocks.
class CodeWriter {
 public:
  explicit CodeWriter(int width) : width_(width) {}

  // At most 7 bits wait here between calls, so even a 9-bit code fills no more than 16 of the 32.
  void Emit(unsigned code) {
    bits_ |= std::uint32_t{code} << count_;
    count_ += width_;
    while (count_ >= 8) {
      bytes_.push_back(static_cast<char>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }

  // Pads the last partial byte with zero bits. A block's length is one byte, hence the 255 limit:
  // 600 bytes go out as 255, 255 and 90, then a zero length ends the data.
  void Finish(std::string& out) {
    if (count_ > 0) bytes_.push_back(static_cast<char>(bits_ & 0xFF));
    for (std::size_t pos = 0; pos < bytes_.size(); pos += kMaxSubBlock) {
      std::size_t n = std::min(kMaxSubBlock, bytes_.size() - pos);
      Put8(out, static_cast<unsigned>(n));
      out.append(bytes_, pos, n);
    }
    Put8(out, 0);
  }

 private:
  int width_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
  std::string bytes_;
};

// Every code stays a literal; a clear code comes before the decoder's table
// would reach the size at which codes widen.
void WriteIndices(std::string& out, const std::vector<std::uint8_t>& indices, int minCodeSize) {
  const unsigned clear = 1u << minCodeSize;
  // The first code after a clear adds no table entry, each later one adds one from clear + 2 up.
  // With minCodeSize 2, clear is 4 and run is 2: the decoder adds only entry 6 before the next
  // clear, so codes stay 3 bits wide.
  const std::size_t run = clear - 2;
  Put8(out, static_cast<unsigned>(minCodeSize));
  CodeWriter writer(minCodeSize + 1);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i % run == 0) writer.Emit(clear);
    writer.Emit(indices[i]);
  }
  writer.Emit(clear + 1);
  writer.Finish(out);
}

}  // namespace

std::optional<std::string> EncodeGif(const GifAnimation& animation, std::string* error) {
  auto fail = [&](std::string text) -> std::optional<std::string> {
    if (error) *error = std::move(text);
    return std::nullopt;
  };
  const int w = animation.width;
  const int h = animation.height;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return fail("The GIF size must be 1 to 65535 pixels a side.");
  if (animation.frames.empty()) return fail("A GIF needs at least one frame.");
  const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  for (const GifFrame& frame : animation.frames) {
    if (frame.image.width != w || frame.image.height != h || frame.image.rgba.size() != pixels * 4) {
      return fail("Every GIF frame must have the animation's size.");
    }
  }

  // Palette in order of first appearance; the transparent entry, if any, last.
  std::map<std::uint32_t, std::uint8_t> indexOf;
  std::vector<std::uint32_t> palette;
  bool transparent = false;
  for (const GifFrame& frame : animation.frames) {
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t* p = &frame.image.rgba[i * 4];
      if (p[3] < kOpaqueAlpha) {
        transparent = true;
        continue;
      }
      if (indexOf.count(Rgb(p))) continue;
      // Checked before the insert, since index 256 would not fit in a uint8_t.
      if (static_cast<int>(palette.size()) >= kMaxColours) return fail("A GIF holds at most 256 colours.");
      indexOf[Rgb(p)] = static_cast<std::uint8_t>(palette.size());
      palette.push_back(Rgb(p));
    }
  }
  const int used = static_cast<int>(palette.size()) + (transparent ? 1 : 0);
  if (used > kMaxColours) return fail("A GIF holds at most 256 colours, transparency included.");
  // With 256 opaque colours this wraps to 0, but then no pixel is transparent and the value goes
  // unused.
  const auto transparentIndex = static_cast<std::uint8_t>(palette.size());

  // Finds the smallest power of two that holds the entries: 5 colours give 3 bits and a table of
  // 8.
  int tableBits = 1;
  while ((1 << tableBits) < used) ++tableBits;
  // GIF image data starts at 2 bits even for two colours; 1 would also make run 0 in WriteIndices.
  const int minCodeSize = std::max(2, tableBits);

  std::string out = "GIF89a";
  PutLe16(out, static_cast<std::uint16_t>(w));
  PutLe16(out, static_cast<std::uint16_t>(h));
  Put8(out, 0x80u | 0x70u | static_cast<unsigned>(tableBits - 1));  // global table, 8-bit colour resolution
  Put8(out, 0);                                                     // background colour index
  Put8(out, 0);                                                     // square pixels
  // The header promises 1 << tableBits entries, so the unused ones and the transparent one are
  // written as black.
  for (int i = 0; i < (1 << tableBits); ++i) {
    std::uint32_t c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : 0;
    Put8(out, c >> 16);
    Put8(out, c >> 8);
    Put8(out, c);
  }
  // Loop forever.
  out +=
      "\x21\xFF\x0B"
      "NETSCAPE2.0"
      "\x03\x01";
  PutLe16(out, static_cast<std::uint16_t>(0));
  Put8(out, 0);

  std::vector<std::uint8_t> indices(pixels);
  for (const GifFrame& frame : animation.frames) {
    // Transparent frames clear to the background, or earlier frames would
    // show through their holes.
    const unsigned disposal = transparent ? 2 : 1;
    // Rounds to the nearest hundredth: 14 ms gives 1, 15 ms gives 2. Negative delays become 0.
    const int centiseconds = std::clamp((frame.delayMs + 5) / 10, 0, 0xFFFF);
    out += "\x21\xF9\x04";
    Put8(out, (disposal << 2) | (transparent ? 1u : 0u));
    PutLe16(out, static_cast<std::uint16_t>(centiseconds));
    Put8(out, transparent ? transparentIndex : 0);
    Put8(out, 0);

    Put8(out, 0x2C);
    PutLe16(out, static_cast<std::uint16_t>(0));
    PutLe16(out, static_cast<std::uint16_t>(0));
    PutLe16(out, static_cast<std::uint16_t>(w));
    PutLe16(out, static_cast<std::uint16_t>(h));
    Put8(out, 0);  // no local table, not interlaced

    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t* p = &frame.image.rgba[i * 4];
      // The alpha test must match the palette pass; then each opaque colour is already in the map.
      indices[i] = p[3] < kOpaqueAlpha ? transparentIndex : indexOf[Rgb(p)];
    }
    WriteIndices(out, indices, minCodeSize);
  }
  Put8(out, 0x3B);
  return out;
}

}  // namespace platform
