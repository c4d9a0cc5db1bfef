#pragma once
// The picture as an H.264 encoder takes it (ReadFormat::Yuv420), made on the
// device so that 1.5 bytes a pixel come back instead of 4. One draw samples
// the resolved picture and writes the planes into an RGBA8 target, four
// bytes of a plane per texel
// (the format every GLES 3 driver reads back without conversion):
//
//   rows 0 .. h-1           Y, a picture row each, top row first
//   rows h .. h+ceil(h/2)-1 U in the first chromaTexels texels, V after them
//
// Rows are laid out top-down in GL's order, so read back from row 0 they
// come out in picture order and Unpack only drops the padding at the ends of
// the rows.

#include <engine/gfx/GfxTypes.h>

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::gfx {

// The parts of a picture drawn since some point; past kMax parts, the whole.
struct DrawnRegions {
  static constexpr std::size_t kMax = 16;
  std::vector<PixelRect> parts;
  bool whole = true;
  void Add(const PixelRect* part);  // nullptr: the whole picture
  void Clear() {
    parts.clear();
    whole = false;
  }
  void All() {
    parts.clear();
    whole = true;
  }
};

// GLSL ES 3.00: a triangle that covers the target, and the conversion.
extern const char kYuvVertexShader[];
extern const char kYuvFragmentShader[];

class YuvPass {
 public:
  // The packed target for a picture of that size, in texels.
  struct Layout {
    int chromaWidth = 0, chromaHeight = 0;  // of the U and V planes, in bytes and rows
    int chromaTexels = 0;                   // U's texels in a chroma row; V's start there
    int width = 0, height = 0;              // of the target
    std::size_t bytes() const { return static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height); }
  };
  static Layout LayoutOf(int width, int height);

  // Draws the planes of `picture` (a width x height RGBA8 texture, GL's rows
  // bottom-up) with `program` (built from the shaders above), only where
  // `changed` says the picture changed since the last draw of this size; the
  // target is left bound for reading and the draw state as it was. False
  // when GL failed.
  bool Draw(GLuint program, GLuint picture, int width, int height, const DrawnRegions& changed);
  // The planes, tightly packed, from the target's rows as read back.
  static void Unpack(const std::uint8_t* packed, int width, int height, std::uint8_t* out);
  // Frees the textures and framebuffers; the context must be current.
  void Release();

 private:
  bool Allocate(int width, int height);

  int width_ = 0, height_ = 0;
  GLuint packed_ = 0, packedFramebuffer_ = 0;
};

}  // namespace engine::gfx
