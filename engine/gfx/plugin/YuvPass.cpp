/*
 * Turns an RGBA picture into Y, U and V planes on the GPU, packed four plane bytes to a texel, and
 * strips the row padding on the CPU afterwards. Draw renders into a target that it reallocates
 * when the picture's size changes, and leaves it bound for reading; the bytes read back then go
 * through Unpack. Both take their offsets from LayoutOf, and the fragment shader and ScissorsOf
 * rely on the same arrangement, so a change to the packing has to reach all four. DrawnRegions
 * limits a redraw to the texels that changed parts of the picture feed.
 */
#include <engine/gfx/plugin/YuvPass.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace engine::gfx {

// Vertex ids 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3): one triangle that covers the whole
// clip square without any vertex buffer.
const char kYuvVertexShader[] = R"(#version 300 es
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0);
}
)";

// BT.709 (Kr 0.2126, Kb 0.0722), limited range, as the mp4's colour tags say.
// A chroma sample is the mean of its 2 x 2 pixels; a side's last pixel is
// repeated past the picture's edge.
const char kYuvFragmentShader[] = R"(#version 300 es
precision highp float;
precision highp int;
uniform highp sampler2D uTexture;
uniform ivec2 uSize;
uniform int uChromaTexels;
out vec4 fragColor;
const vec3 kY = vec3(0.2126, 0.7152, 0.0722) * (219.0 / 255.0);
const vec3 kU = vec3(-0.2126 / 1.8556, -0.7152 / 1.8556, 0.5) * (224.0 / 255.0);
const vec3 kV = vec3(0.5, -0.7152 / 1.5748, -0.0722 / 1.5748) * (224.0 / 255.0);
// x from the left, row from the top.
vec3 At(int x, int row) {
  return texelFetch(uTexture, ivec2(min(x, uSize.x - 1), uSize.y - 1 - min(row, uSize.y - 1)), 0).rgb;
}
float Luma(int x, int row) { return dot(kY, At(x, row)); }
float Chroma(vec3 k, int cx, int crow) {
  int x = 2 * cx, row = 2 * crow;
  return dot(k, (At(x, row) + At(x + 1, row) + At(x, row + 1) + At(x + 1, row + 1)) * 0.25);
}
void main() {
  ivec2 t = ivec2(gl_FragCoord.xy);
  if (t.y < uSize.y) {
    int x = 4 * t.x;
    fragColor = vec4(Luma(x, t.y), Luma(x + 1, t.y), Luma(x + 2, t.y), Luma(x + 3, t.y)) + 16.0 / 255.0;
    return;
  }
  bool v = t.x >= uChromaTexels;
  vec3 k = v ? kV : kU;
  int cx = 4 * (v ? t.x - uChromaTexels : t.x), crow = t.y - uSize.y;
  fragColor = vec4(Chroma(k, cx, crow), Chroma(k, cx + 1, crow), Chroma(k, cx + 2, crow), Chroma(k, cx + 3, crow)) +
              128.0 / 255.0;
}
)";

// Divisions round up, so odd sizes keep their last column and row. The width is the larger of a
// luma row and the two chroma halves: a 10 x 6 picture has 5 x 3 chroma planes, needs 3 texels for
// luma but 2 + 2 for chroma, and gets a 4 x 9 target.
YuvPass::Layout YuvPass::LayoutOf(int width, int height) {
  Layout l;
  l.chromaWidth = (width + 1) / 2;
  l.chromaHeight = (height + 1) / 2;
  l.chromaTexels = (l.chromaWidth + 3) / 4;
  l.width = std::max((width + 3) / 4, 2 * l.chromaTexels);
  l.height = height + l.chromaHeight;
  return l;
}

// GL ignores the name 0, so a repeated call does nothing. Clearing the size makes the next Draw
// allocate again.
void YuvPass::Release() {
  glDeleteFramebuffers(1, &packedFramebuffer_);
  glDeleteRenderbuffers(1, &packed_);
  packed_ = packedFramebuffer_ = 0;
  width_ = height_ = 0;
}

bool YuvPass::Allocate(int width, int height) {
  Release();
  const Layout layout = LayoutOf(width, height);
  glGenRenderbuffers(1, &packed_);
  glBindRenderbuffer(GL_RENDERBUFFER, packed_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, layout.width, layout.height);
  glGenFramebuffers(1, &packedFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, packedFramebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, packed_);
  const bool packedComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Storage that could not be had shows up in glGetError. The size is recorded only after this
  // check, so a failed allocation is tried again by the next Draw.
  if (!packedComplete || glGetError() != GL_NO_ERROR) {
    Release();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

// Once the whole picture is marked, further parts add nothing. With kMax parts held, the next call
// marks the whole, whatever it brings. Only the last part is compared, which is enough to fold a
// run of draws in one region; an earlier duplicate merely costs a second conversion.
void DrawnRegions::Add(const PixelRect* part) {
  if (whole) return;
  if (!part || parts.size() == kMax) {
    All();
  } else if (part->width > 0 && part->height > 0 && (parts.empty() || !(parts.back() == *part))) {
    parts.push_back(*part);
  }
}

namespace {

// The target's texels that a changed part of the picture (GL's rows, from the
// bottom) feeds: its luma rows, and the chroma rows of U and of V, each
// rounded out to whole texels of four samples (eight pixels across for chroma).
void ScissorsOf(const PixelRect& part, int height, const YuvPass::Layout& l, PixelRect out[3]) {
  // In a 64 x 100 picture, the part x 10, y 20, 6 x 4 covers rows 76 to 79 from the top. Its luma
  // box is {2, 76, 2, 4}, and its chroma boxes are {1, 138, 1, 2} for U and {9, 138, 1, 2} for V,
  // whose texels start at 8.
  const int top = height - (part.y + part.height), bottom = height - part.y;  // rows from the top
  const int x1 = part.x + part.width;
  out[0] = {part.x / 4, top, (x1 + 3) / 4 - part.x / 4, bottom - top};
  const int chromaTop = top / 2, chromaBottom = (bottom + 1) / 2;
  // Without the cap, a part reaching past the picture's right edge would let U's box run into V's
  // texels.
  const int t0 = part.x / 8, t1 = std::min((x1 + 7) / 8, l.chromaTexels);
  out[1] = {t0, height + chromaTop, t1 - t0, chromaBottom - chromaTop};
  out[2] = {l.chromaTexels + t0, height + chromaTop, t1 - t0, chromaBottom - chromaTop};
}

}  // namespace

bool YuvPass::Draw(GLuint program, GLuint picture, int width, int height, const DrawnRegions& changed) {
  // New storage has undefined contents, so a fresh target is converted whole, whatever `changed`
  // says.
  const bool fresh = width != width_ || height != height_;
  if (fresh && !Allocate(width, height)) return false;
  const Layout layout = LayoutOf(width, height);

  // The draw path sets what it needs per pass but not all of it, so what this
  // pass changes is put back.
  GLint viewport[4], currentProgram = 0, texture = 0, activeTexture = 0, vao = 0;
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_CURRENT_PROGRAM, &currentProgram);
  // The active unit is read before unit 0 is selected, since the texture binding queried next
  // belongs to the active unit.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
  // Any of these left on could blend, reject or clip the packed bytes, which must land exactly as
  // the shader writes them.
  const GLenum switches[] = {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST};
  GLboolean enabled[std::size(switches)];
  for (std::size_t i = 0; i < std::size(switches); ++i) {
    enabled[i] = glIsEnabled(switches[i]);
    glDisable(switches[i]);
  }

  glBindFramebuffer(GL_FRAMEBUFFER, packedFramebuffer_);
  glViewport(0, 0, layout.width, layout.height);
  glUseProgram(program);
  glUniform2i(glGetUniformLocation(program, "uSize"), width, height);
  glUniform1i(glGetUniformLocation(program, "uChromaTexels"), layout.chromaTexels);
  // Nothing here sets uTexture, and a sampler uniform starts at 0, so the picture has to sit on
  // unit 0.
  glBindTexture(GL_TEXTURE_2D, picture);
  glBindVertexArray(0);
  if (fresh || changed.whole) {
    glDrawArrays(GL_TRIANGLES, 0, 3);
  } else if (!changed.parts.empty()) {
    glEnable(GL_SCISSOR_TEST);
    for (const PixelRect& part : changed.parts) {
      PixelRect scissors[3];
      ScissorsOf(part, height, layout, scissors);
      for (const PixelRect& r : scissors) {
        if (r.width <= 0 || r.height <= 0) continue;
        glScissor(r.x, r.y, r.width, r.height);
        glDrawArrays(GL_TRIANGLES, 0, 3);
      }
    }
    glDisable(GL_SCISSOR_TEST);
  }

  glBindVertexArray(static_cast<GLuint>(vao));
  // Rebinds while unit 0 is still active; restoring the active unit first would put this texture
  // on the wrong unit.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glActiveTexture(static_cast<GLenum>(activeTexture));
  glUseProgram(static_cast<GLuint>(currentProgram));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  for (std::size_t i = 0; i < std::size(switches); ++i)
    if (enabled[i]) glEnable(switches[i]);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, packedFramebuffer_);
  return glGetError() == GL_NO_ERROR;
}

// `out` needs room for width x height bytes plus two chroma planes: 60 + 2 x 15 = 90 for 10 x 6.
// There a packed row is 16 bytes, of which luma uses 10, and V starts at byte 8.
void YuvPass::Unpack(const std::uint8_t* packed, int width, int height, std::uint8_t* out) {
  const Layout layout = LayoutOf(width, height);
  const std::size_t row = static_cast<std::size_t>(layout.width) * 4;
  const auto w = static_cast<std::size_t>(width), cw = static_cast<std::size_t>(layout.chromaWidth);
  const std::size_t vOffset = static_cast<std::size_t>(layout.chromaTexels) * 4;
  std::uint8_t* y = out;
  std::uint8_t* u = y + w * static_cast<std::size_t>(height);
  std::uint8_t* v = u + cw * static_cast<std::size_t>(layout.chromaHeight);
  // Rows without padding are copied in one go. A width of 16 gives 16-byte rows, but 12 does too,
  // because the chroma halves need 4 texels.
  if (row == w) {
    std::memcpy(y, packed, w * static_cast<std::size_t>(height));
  } else {
    for (int r = 0; r < height; ++r) std::memcpy(y + w * static_cast<std::size_t>(r), packed + row * r, w);
  }
  for (int r = 0; r < layout.chromaHeight; ++r) {
    const std::uint8_t* source = packed + row * static_cast<std::size_t>(height + r);
    std::memcpy(u + cw * static_cast<std::size_t>(r), source, cw);
    std::memcpy(v + cw * static_cast<std::size_t>(r), source + vOffset, cw);
  }
}

}  // namespace engine::gfx
