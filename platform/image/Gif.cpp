/*
 * Turns a GIF held in memory into full-canvas RGBA frames with their delays, using giflib. The
 * bytes are read twice, each time through a cursor of its own: a first walk adds up what the
 * blocks declare, so that oversized input is refused before any frame is decoded, and a second
 * pass decodes. There a graphic control block is kept until the next image, whose rows are drawn
 * on a GifCanvas, and a copy of that canvas becomes the frame. Damage ends the pass, but frames
 * completed by then are still returned.
 */
#include <platform/image/Gif.h>

#include <platform/image/GifCanvas.h>
#include <platform/image/Image.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

namespace platform {

namespace {

constexpr int kMinDelayMs = 20;
constexpr int kFallbackDelayMs = 100;

// The reader handed to giflib as user data. `at` never passes the end of `bytes`, which keeps the
// subtraction in ReadMemory from wrapping.
struct MemoryInput {
  std::string_view bytes;
  std::size_t at = 0;
};

// giflib's read callback. Near the end it returns fewer bytes than wanted, which giflib takes as a
// failed read, so truncated data surfaces as GIF_ERROR in the calls below.
int ReadMemory(GifFileType* gif, GifByteType* out, int wanted) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(0, wanted)), input->bytes.size() - input->at);
  std::memcpy(out, input->bytes.data() + input->at, n);
  input->at += n;
  return static_cast<int>(n);
}

struct CloseGif {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

std::string Reason(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "error " + std::to_string(code);
}

// Entries start as all zeros, so indices past the colour count have alpha 0 and draw nothing. The
// transparent index is cleared last, because the loop may just have made it opaque. With no map at
// all the whole palette is transparent.
GifPalette PaletteOf(const ColorMapObject* map, int transparent) {
  GifPalette palette{};
  const int count = map && map->Colors ? std::clamp(map->ColorCount, 0, 256) : 0;
  for (int i = 0; i < count; ++i) {
    const GifColorType& c = map->Colors[i];
    palette[static_cast<std::size_t>(i)] = {c.Red, c.Green, c.Blue, 255};
  }
  if (transparent >= 0 && transparent < 256) palette[static_cast<std::size_t>(transparent)] = {0, 0, 0, 0};
  return palette;
}

// Interlaced rows come in four passes: every 8th row from 0, every 8th from
// 4, every 4th from 2, every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
  // The result gives, for the n-th row in the data, the row of the frame it belongs to. Ten
  // interlaced rows arrive as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(std::max(0, height)));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  return order;
}

using GifHandle = std::unique_ptr<GifFileType, CloseGif>;

// Reads the sub-blocks of an extension after its first one, `block`.
bool SkipExtension(GifFileType* gif, GifByteType* block) {
  // giflib sets `block` to null at the terminating empty sub-block, which ends the loop. Stopping
  // earlier would leave the reader in the middle of the extension, and the next record type would
  // be read from its data.
  while (block)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// Reads a frame's image data without decoding it.
bool SkipImageData(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
  while (block)
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// What the blocks declare, read without decoding a pixel: the frames (each is
// kept at the size of the screen) and the pixels they are decoded at (each at
// its own size, which may be larger). A few bytes can ask for gigabytes
// either way. Frames from a damaged block on are not counted, as they are not
// decoded either.
struct GifLayout {
  long long frames = 0;
  long long pixels = 0;
};

// Consumes the reader up to the terminator or the first error and returns what was counted so far,
// so it cannot itself report a failure.
GifLayout WalkGif(GifFileType* gif) {
  GifLayout layout;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return layout;
    GifByteType* block = nullptr;
    int function = 0;
    switch (type) {
      case EXTENSION_RECORD_TYPE:
        if (DGifGetExtension(gif, &function, &block) == GIF_ERROR || !SkipExtension(gif, block)) return layout;
        break;
      case IMAGE_DESC_RECORD_TYPE:
        if (DGifGetImageDesc(gif) == GIF_ERROR || !SkipImageData(gif)) return layout;
        // Counted once the image data has been passed, so a frame cut short adds nothing to either
        // sum.
        ++layout.frames;
        layout.pixels += static_cast<long long>(gif->Image.Width) * gif->Image.Height;
        break;
      default: return layout;
    }
  }
}

}  // namespace

std::optional<GifAnimation> DecodeGif(std::string_view bytes, std::string* error) {
  auto fail = [&](std::string text) -> std::optional<GifAnimation> {
    if (error) *error = std::move(text);
    return std::nullopt;
  };
  if (bytes.empty()) return fail("The GIF data is empty.");
  if (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a") return fail("The data is not a GIF.");

  MemoryInput input{bytes};
  int code = D_GIF_SUCCEEDED;
  GifHandle gif(DGifOpen(&input, ReadMemory, &code));
  if (!gif) return fail("Cannot decode the GIF: " + Reason(code));

  const int width = gif->SWidth, height = gif->SHeight;
  const long long screen = static_cast<long long>(width) * height;
  if (screen <= 0) return fail("The GIF's screen has no pixels.");
  // Checked ahead of the canvas, whose buffer takes four bytes for each of these pixels.
  if (screen > kMaxImagePixels)
    return fail("The GIF declares a screen of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, more than the " + std::to_string(kMaxImagePixels) + " decoded here.");

  {
    // A separate reader, because giflib only moves forward: the walk uses up its input, while
    // `gif` stays just behind the screen descriptor. If this second open fails, the layout is zero
    // and both limits pass.
    MemoryInput walked{bytes};
    GifHandle walk(DGifOpen(&walked, ReadMemory, &code));
    const GifLayout layout = walk ? WalkGif(walk.get()) : GifLayout{};
    // Each output frame is a whole canvas, however small its rectangle: 50 frames of 1 x 1 on a
    // 1000 x 1000 screen count as 50,000,000 pixels here, but as 50 in the next check.
    if (screen * layout.frames > kMaxImagePixels)
      return fail("The GIF declares " + std::to_string(layout.frames) + " frames of " + std::to_string(width) + " x " +
                  std::to_string(height) + " pixels, more than the " + std::to_string(kMaxImagePixels) +
                  " decoded here.");
    if (layout.pixels > kMaxImagePixels)
      return fail("The GIF's frames declare " + std::to_string(layout.pixels) + " pixels, more than the " +
                  std::to_string(kMaxImagePixels) + " decoded here.");
  }

  GifAnimation animation;
  animation.width = width;
  animation.height = height;
  GifCanvas canvas(width, height);
  // Holds the settings for the next image; these defaults apply when no control block precedes it.
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  std::vector<GifPixelType> line;
  // Frames past a damaged block are not decoded; the ones before it are shown.
  bool damaged = false;
  for (bool done = false; !done && !damaged;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    // This break leaves the loop, not a switch, and keeps the frames decoded so far.
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) break;
    switch (type) {
      case EXTENSION_RECORD_TYPE: {
        int function = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &function, &block) == GIF_ERROR) {
          damaged = true;
          break;
        }
        // A control block of another size than 4 is ignored, and so is what
        // follows it in its sub-blocks.
        GraphicsControlBlock read;
        // Decoded into `read` first, so a block that is refused leaves the earlier settings in
        // place.
        if (function == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &read) == GIF_OK)
          control = read;
        damaged = !SkipExtension(gif.get(), block);
        break;
      }
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
          damaged = true;
          break;
        }
        const GifImageDesc& desc = gif->Image;
        // Must come before the first DrawRow, as it disposes of the previous frame and sets the
        // rectangle and palette the rows use. A frame's own colour table takes precedence over the
        // screen's.
        canvas.BeginFrame(GifRect{desc.Left, desc.Top, desc.Width, desc.Height}, control.DisposalMode,
                          PaletteOf(desc.ColorMap ? desc.ColorMap : gif->SColorMap, control.TransparentColor));
        if (desc.Width > 0 && desc.Height > 0) {
          line.resize(static_cast<std::size_t>(desc.Width));
          for (int row : RowOrder(desc.Height, desc.Interlace)) {
            // Rows are decoded in the order of the data; `row` only says where each one lands.
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) {
              damaged = true;
              break;
            }
            canvas.DrawRow(row, line.data());
          }
        } else {
          damaged = !SkipImageData(gif.get());  // no pixels, but data all the same
        }
        // Leaves before the push, so a half-drawn frame is not returned.
        if (damaged) break;
        GifFrame frame;
        frame.image.width = width;
        frame.image.height = height;
        frame.image.rgba = canvas.Rgba();
        // The field counts hundredths of a second: 1 gives 10 ms and is replaced by 100, while 2
        // gives 20 ms and stays.
        const int delay = control.DelayTime * 10;
        frame.delayMs = delay < kMinDelayMs ? kFallbackDelayMs : delay;
        animation.frames.push_back(std::move(frame));
        // A control block applies to one image only; without this reset its transparency, delay
        // and disposal would carry over to the next.
        control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        break;
      }
      case TERMINATE_RECORD_TYPE: done = true; break;
      default: damaged = true; break;
    }
  }
  if (animation.frames.empty())
    return fail("Cannot decode the GIF: " + (gif->Error ? Reason(gif->Error) : std::string("it has no frames")));
  return animation;
}

}  // namespace platform
