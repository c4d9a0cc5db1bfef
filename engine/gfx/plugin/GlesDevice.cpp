// The OpenGL ES render device.
//
// Sections:
//   - GL helpers: ShaderLog, Compile, DescribeColouredVertex, BlendAlpha
//   - Set-up: Open, Setup, BuildProgram, ~GlesDevice
//   - Framebuffers: MakeTextureTarget, ReleaseFramebuffers, Resize
//   - Textures and meshes: CreateTexture, UploadTexture, CreateMesh
//   - Drawing: Clear, Stream, Draw, DrawMeshes, StoreLayer, DrawLayer
//   - Read-back: Finish, Resolve, ReadPixels, StartRead, BeginRead, EndRead (the YUV
//     pass itself is in YuvPass.cpp)

#include <engine/gfx/plugin/GlesDevice.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine::gfx {

namespace {

// ---- GL helpers ----

constexpr std::size_t kMaxQuadsPerDraw = std::numeric_limits<GLsizei>::max() / 6;

// GL's length counts the closing null and is 0 when there is no log; the buffer holds at least one
// byte either way. Returning through c_str() cuts the string at the null.
std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  return log.c_str();
}

// Returns a shader the caller must delete, or 0 with the log in *error; a shader that failed is
// deleted here.
GLuint Compile(GLenum kind, const char* source, std::string* error) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    if (error) *error = "a shader does not compile: " + ShaderLog(shader);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Position, uv and colour, as Vertex2D and ParticleVertex lay them out.
template <class Vertex, int kPositionSize>
void DescribeColouredVertex() {
  // Needs the vertex array and the vertex buffer bound already: each pointer call records the
  // buffer bound at that moment in the vertex array. Locations 0, 1 and 2 have to match the vertex
  // shader's inputs.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, kPositionSize, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, color)));
}

// The mesh fragment shader of `variant` (GlesDevice::kMeshTextured, kMeshLit);
// `lights`, when given, the statements that add a lit variant's lights.
std::string MeshFragmentShader(int variant, const std::string* lights = nullptr) {
  // GLSL wants the version line first, so the defines go between it and the body. Variant 3 sets
  // both TEXTURED and LIT. The light statements have to stay on one line, being the value of a
  // macro.
  std::string source = kMeshFragmentVersion;
  if (variant & 1) source += "#define TEXTURED\n";
  if (variant & 2) source += "#define LIT\n";
  if (lights) source += "#define LIGHTS " + *lights + "\n";
  return source + kMeshFragmentShader;
}

void BlendAlpha() {
  glEnable(GL_BLEND);
  // Alpha has its own factors so that the target's coverage stays right. Source alpha 0.5 over an
  // opaque pixel gives 0.5 + 1 * 0.5 = 1; with the colour's factors it would give 0.25 + 0.5 =
  // 0.75 and leave a hole in the picture.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

// ---- Set-up ----

GLint GlesDevice::Program::operator[](const char* name) {
  // Each name is looked up once per program. A name the program does not have is stored as -1,
  // which glUniform calls ignore, so callers may set uniforms that a variant leaves out.
  auto it = uniforms.find(name);
  if (it == uniforms.end()) it = uniforms.emplace(name, glGetUniformLocation(id, name)).first;
  return it->second;
}

std::unique_ptr<RenderDevice> GlesDevice::Open(const DeviceOptions& options, std::string* error) {
  auto context = EglContext::Open(options.device, error);
  if (!context) return nullptr;
  // From here the device owns the context. If Setup fails, the device's destructor frees whatever
  // had been made by then.
  std::unique_ptr<GlesDevice> device(new GlesDevice(std::move(context)));
  if (!device->Setup(options, error)) return nullptr;
  return device;
}

bool GlesDevice::Setup(const DeviceOptions& options, std::string* error) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // Compares the first 11 characters, so 3.0 and 3.2 both pass, while a missing string or "OpenGL
  // ES 2.0" is refused.
  if (!version || std::strncmp(version, "OpenGL ES 3", 11) != 0) {
    if (error) *error = std::string("the context is not OpenGL ES 3 (") + (version ? version : "no version") + ")";
    return false;
  }
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  info_.renderer = renderer ? renderer : "";
  info_.display = context_->name();
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // Kept between 1 and what the driver offers: asking for 8 where the maximum is 4 gives 4, and
  // asking for 0 gives 1. Resize uses this count for both renderbuffers.
  info_.samples = std::clamp(options.samples, 1, std::max(1, static_cast<int>(maxSamples)));

  if (!BuildProgram(colouredProgram_, kColouredVertexShader, kTexturedFragmentShader, error)) return false;
  static_assert(kMeshTextured == 1 && kMeshLit == 2, "MeshFragmentShader's bits");
  // The four combinations of textured and lit are built up front, so that LitProgram has a program
  // to fall back on when it cannot supply one made for a set of lights.
  for (int variant = 0; variant < kMeshVariants; ++variant)
    if (!BuildProgram(meshPrograms_[variant], kMeshVertexShader, MeshFragmentShader(variant).c_str(), error))
      return false;

  glGenBuffers(1, &streamBuffer_);
  glGenBuffers(1, &quadIndexBuffer_);
  glGenVertexArrays(1, &quadVao_);
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, streamBuffer_);
  DescribeColouredVertex<Vertex2D, 2>();
  // The index buffer's binding is part of the vertex array. Both arrays name the same buffer,
  // still empty here, so when EnsureQuadIndices refills it neither array has to be set up again.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer_);
  glGenVertexArrays(1, &particleVao_);
  glBindVertexArray(particleVao_);
  glBindBuffer(GL_ARRAY_BUFFER, streamBuffer_);
  DescribeColouredVertex<ParticleVertex, 3>();
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer_);
  // Unbound so that a later index buffer binding does not change the particle array.
  glBindVertexArray(0);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // GL's default minifying filter wants mipmaps, which this texture has not; without a change of
  // filter it would count as incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Rows are taken as packed with no padding, for uploads and reads alike. Set once here, as
  // nothing else in this file changes it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  return Resize(options.width, options.height, error);
}

// On a failed link program.id stays set, and deleting it is left to the caller: LitProgram and
// StartRead do so themselves, and after a failed Setup the destructor does.
bool GlesDevice::BuildProgram(Program& program, const char* vertex, const char* fragment, std::string* error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragment, error) : 0;
  if (!fs) {
    if (vs) glDeleteShader(vs);
    return false;
  }
  program.id = glCreateProgram();
  glAttachShader(program.id, vs);
  glAttachShader(program.id, fs);
  glLinkProgram(program.id);
  // Attached shaders are just marked here; GL frees them together with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    if (error) *error = "a shader program does not link";
    return false;
  }
  // glUniform1i sets the program in use, so this one has to be bound. It stays bound afterwards,
  // which is why UseMeshProgram picks its program first and calls glUseProgram after that.
  glUseProgram(program.id);
  glUniform1i(program["uTexture"], 0);
  return true;
}

GlesDevice::~GlesDevice() {
  if (!context_->MakeCurrent()) return;  // the context's end frees what it held
  // The members are destroyed after this body, so context_ is still alive while the GL names are
  // deleted.
  ReleaseFramebuffers();
  for (auto& [id, texture] : textures_) glDeleteTextures(1, &texture.id);
  for (auto& [id, mesh] : meshes_) {
    glDeleteVertexArrays(1, &mesh.vao);
    glDeleteBuffers(1, &mesh.vertices);
    glDeleteBuffers(1, &mesh.indices);
  }
  glDeleteTextures(1, &white_);
  glDeleteVertexArrays(1, &quadVao_);
  glDeleteVertexArrays(1, &particleVao_);
  glDeleteBuffers(1, &streamBuffer_);
  glDeleteBuffers(1, &quadIndexBuffer_);
  glDeleteProgram(colouredProgram_.id);
  glDeleteProgram(yuvProgram_.id);
  for (Program& p : meshPrograms_) glDeleteProgram(p.id);
  for (auto& [kinds, p] : litPrograms_) glDeleteProgram(p.id);
}

// ---- Framebuffers ----

// An RGBA texture drawn to through `framebuffer`; sampled at pixel centres
// with the nearest filter, each pixel reads back its own texel unchanged.
bool GlesDevice::MakeTextureTarget(int width, int height, GLuint& texture, GLuint& framebuffer) {
  // The storage is immutable, so a new size needs a new texture. On failure both names stay in the
  // caller's variables for it to delete.
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // Leaves the new framebuffer bound; callers bind the one they draw to again.
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GlesDevice::ReleaseFramebuffers() {
  ReleaseReads();
  glDeleteFramebuffers(1, &msFramebuffer_);
  glDeleteFramebuffers(1, &resolveFramebuffer_);
  glDeleteRenderbuffers(1, &msColor_);
  glDeleteRenderbuffers(1, &msDepth_);
  glDeleteTextures(1, &resolveColor_);
  glDeleteFramebuffers(1, &layerFramebuffer_);
  glDeleteTextures(1, &layerColor_);
  // GL ignores deletes of 0, so this can run again, or before anything was made. A zero
  // msFramebuffer_ is also what the drawing methods take as having no frame.
  msFramebuffer_ = resolveFramebuffer_ = msColor_ = msDepth_ = resolveColor_ = 0;
  layerFramebuffer_ = layerColor_ = 0;
  width_ = height_ = 0;
}

bool GlesDevice::Resize(int width, int height, std::string* error) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  // Checked before anything is released, so a size that is refused leaves the current frame and
  // its contents as they were.
  if (width < 1 || height < 1 || width > maxSize || height > maxSize) {
    if (error)
      *error = "a frame of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels cannot be drawn (1 to " + std::to_string(maxSize) + " on each side)";
    return false;
  }
  if (!context_->MakeCurrent()) {
    if (error) *error = "the GL context cannot be made current";
    return false;
  }
  ReleaseFramebuffers();
  // Old errors are drained so that the check below tells of this allocation alone; running out of
  // memory shows up there.
  while (glGetError() != GL_NO_ERROR) {}
  glGenRenderbuffers(1, &msColor_);
  glBindRenderbuffer(GL_RENDERBUFFER, msColor_);
  // Colour and depth have to get the same sample count, or the framebuffer is incomplete.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, info_.samples, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &msDepth_);
  glBindRenderbuffer(GL_RENDERBUFFER, msDepth_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, info_.samples, GL_DEPTH24_STENCIL8, width, height);
  glGenFramebuffers(1, &msFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msDepth_);
  // Checked now because MakeTextureTarget binds another framebuffer.
  const bool msComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // A texture, so the YUV pass samples the resolved picture itself.
  const bool resolveComplete = MakeTextureTarget(width, height, resolveColor_, resolveFramebuffer_);
  if (!msComplete || !resolveComplete || glGetError() != GL_NO_ERROR) {
    ReleaseFramebuffers();
    if (error)
      *error = "no framebuffer of " + std::to_string(width) + " x " + std::to_string(height) + " pixels can be made";
    return false;
  }
  width_ = width;
  height_ = height;
  // A region belongs to the size it was clamped to, so it is dropped. The new targets hold nothing
  // of use, so the whole frame counts as neither resolved nor converted.
  region_.reset();
  unresolved_.All();
  unconverted_.All();
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
  // The two Draw overloads set no viewport and depend on one being in place, as set here, in Clear
  // or in DrawLayer.
  glViewport(0, 0, width, height);
  return true;
}

// ---- Textures and meshes ----

TextureId GlesDevice::CreateTexture() {
  if (!context_->MakeCurrent()) return 0;
  Texture texture;
  glGenTextures(1, &texture.id);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Ids come from a counter and are not GL's names, so an id that was released is not handed out
  // again for another texture. 0 is left for failure.
  const TextureId id = nextTexture_++;
  textures_[id] = texture;
  return id;
}

bool GlesDevice::UploadTexture(TextureId id, const ImageView& image) {
  auto it = textures_.find(id);
  if (it == textures_.end() || image.width < 1 || image.height < 1 || !image.rgba) return false;
  // A stride of 0 means packed rows. For width 3 a row is 12 bytes; a stride of 16 becomes a row
  // length of 4 pixels, while 14 is refused because GL counts the row length in whole pixels.
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  const std::size_t stride = image.stride ? image.stride : row;
  if (stride < row || stride % 4 != 0) return false;
  if (!context_->MakeCurrent()) return false;
  Texture& texture = it->second;
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(stride / 4));
  while (glGetError() != GL_NO_ERROR) {}
  // The same size reuses the store, which saves an allocation for pictures that change often, such
  // as video.
  if (texture.width == image.width && texture.height == image.height) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba);
    texture.width = image.width;
    texture.height = image.height;
  }
  // Put back to 0 whatever the outcome, or the next upload with another stride would read its rows
  // at the wrong places.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (glGetError() != GL_NO_ERROR) {
    // The contents are now unknown. Size 0 makes the next upload allocate afresh and makes
    // BindTexture draw white until then.
    texture.width = texture.height = 0;
    return false;
  }
  return true;
}

void GlesDevice::ReleaseTexture(TextureId id) {
  auto it = textures_.find(id);
  // If the context cannot be made current the entry is kept, so its GL name is not lost and the
  // destructor can still try.
  if (it == textures_.end() || !context_->MakeCurrent()) return;
  glDeleteTextures(1, &it->second.id);
  textures_.erase(it);
}

namespace {
// Refuses meshes with nothing to draw, more indices than a GLsizei can count, or an index past the
// vertices: with 3 vertices, index 2 passes and 3 does not. Such an index would make the GPU fetch
// beyond the buffer.
bool Uploadable(const MeshData& data) {
  if (data.vertices.empty() || data.indices.empty()) return false;
  if (data.indices.size() > static_cast<std::size_t>(std::numeric_limits<GLsizei>::max())) return false;
  for (std::uint32_t index : data.indices)
    if (index >= data.vertices.size()) return false;
  return true;
}
}  // namespace

// The vertex array is bound before the index buffer because that binding is stored in it, and
// unbound at the end so that later index buffer bindings leave the mesh alone.
void GlesDevice::FillMesh(const Mesh& mesh, const MeshData& data) {
  glBindVertexArray(mesh.vao);
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vertices);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
               data.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
               data.indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
}

MeshId GlesDevice::CreateMesh(const MeshData& data) {
  if (!Uploadable(data) || !context_->MakeCurrent()) return 0;
  Mesh mesh;
  mesh.indexCount = static_cast<GLsizei>(data.indices.size());
  glGenVertexArrays(1, &mesh.vao);
  glBindVertexArray(mesh.vao);
  glGenBuffers(1, &mesh.vertices);
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vertices);
  // The array remembers the buffer's name and not its contents, so UpdateMesh can refill the
  // buffers without describing the layout again.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, uv)));
  glGenBuffers(1, &mesh.indices);
  FillMesh(mesh, data);
  const MeshId id = nextMesh_++;
  meshes_[id] = mesh;
  return id;
}

bool GlesDevice::UpdateMesh(MeshId id, const MeshData& data) {
  auto it = meshes_.find(id);
  if (it == meshes_.end() || !Uploadable(data) || !context_->MakeCurrent()) return false;
  // The count has to change together with the buffers, as DrawMeshes draws this many indices from
  // the start.
  it->second.indexCount = static_cast<GLsizei>(data.indices.size());
  FillMesh(it->second, data);
  return true;
}

void GlesDevice::ReleaseMesh(MeshId id) {
  auto it = meshes_.find(id);
  if (it == meshes_.end() || !context_->MakeCurrent()) return;
  glDeleteVertexArrays(1, &it->second.vao);
  glDeleteBuffers(1, &it->second.vertices);
  glDeleteBuffers(1, &it->second.indices);
  meshes_.erase(it);
}

// ---- Drawing ----

void GlesDevice::Restrict(std::optional<PixelRect> region) {
  if (region) {
    // Both edges are clamped, not the width: x -10 with width 30 becomes 0 to 20. A region wholly
    // outside ends up with width or height 0 and is kept, so that nothing is drawn rather than
    // everything.
    const int x0 = std::clamp(region->x, 0, width_), y0 = std::clamp(region->y, 0, height_);
    const int x1 = std::clamp(region->x + region->width, x0, width_);
    const int y1 = std::clamp(region->y + region->height, y0, height_);
    region = PixelRect{x0, y0, x1 - x0, y1 - y0};
    // The whole frame is stored as no region, the form that Scissor and MarkDrawn handle without a
    // rectangle.
    if (*region == PixelRect{0, 0, width_, height_}) region.reset();
  }
  region_ = region;
}

void GlesDevice::MarkDrawn() {
  // Two records are kept because they are cleared at different times: Resolve clears unresolved_,
  // StartRead clears unconverted_ after a YUV pass. An RGBA read between two YUV reads therefore
  // does not make the second one miss what changed.
  const PixelRect* part = region_ ? &*region_ : nullptr;
  unresolved_.Add(part);
  unconverted_.Add(part);
}

void GlesDevice::Scissor(const PixelRect* clip) {
  if (!region_ && !clip) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  // The result is where the region and the clip overlap: a region from 0 to 50 and a clip from 40
  // to 80 give 40 to 50. If they do not meet, the size becomes 0 rather than negative, which
  // glScissor would reject, leaving the old box in force.
  PixelRect r = region_ ? *region_ : *clip;
  if (region_ && clip) {
    const int x0 = std::max(r.x, clip->x), y0 = std::max(r.y, clip->y);
    const int x1 = std::min(r.x + r.width, clip->x + clip->width),
              y1 = std::min(r.y + r.height, clip->y + clip->height);
    r = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x, r.y, r.width, r.height);
}

void GlesDevice::Clear(const Color& color) {
  if (!context_->MakeCurrent() || !msFramebuffer_) return;
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
  glViewport(0, 0, width_, height_);
  MarkDrawn();
  // glClear obeys the scissor, so with a region set just that part is cleared.
  Scissor(nullptr);
  // glClear obeys the write masks too; a depth mask left off would keep the old depth.
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(color.r, color.g, color.b, color.a);
  glClearDepthf(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GlesDevice::BindTexture(TextureId id) {
  auto it = textures_.find(id);
  // A texture with no pixels yet draws as white rather than as GL's black.
  glBindTexture(GL_TEXTURE_2D, it != textures_.end() && it->second.width > 0 ? it->second.id : white_);
}

void GlesDevice::EnsureQuadIndices(std::size_t quads) {
  // Grows by doubling and does not shrink: 3000 quads give a capacity of 4096, or 24576 indices.
  if (quads <= quadIndexCapacity_) return;
  std::size_t capacity = std::max<std::size_t>(1024, quadIndexCapacity_);
  while (capacity < quads) capacity *= 2;
  std::vector<std::uint32_t> indices(capacity * 6);
  for (std::size_t q = 0; q < capacity; ++q) {
    const auto base = static_cast<std::uint32_t>(q * 4);
    // Two triangles share the diagonal from corner 0 to corner 2. Quad 1 has vertices 4 to 7 and
    // gets 4, 5, 6, 4, 6, 7, so the corners have to come in order round the quad.
    const std::uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
  }
  // With a mesh's array still bound, the next line would replace that mesh's index buffer with
  // this one.
  glBindVertexArray(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  quadIndexCapacity_ = capacity;
}

void GlesDevice::Stream(GLuint vao, const void* data, std::size_t bytes) {
  // The array stays bound for the draw calls that follow. Its attribute pointers already name
  // streamBuffer_, so new data needs no new description.
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, streamBuffer_);
  // A fresh store each pass, so the driver never waits for the previous draw.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
}

void GlesDevice::Draw(const Pass2D& pass) {
  if (pass.vertices.empty() || !context_->MakeCurrent() || !msFramebuffer_) return;
  // Vertices that do not fill a quad are dropped: 10 vertices make 2 quads.
  const std::size_t quads = pass.vertices.size() / 4;
  if (quads > kMaxQuadsPerDraw) return;
  // Has to come before Stream, since growing the indices unbinds the vertex array.
  EnsureQuadIndices(quads);
  MarkDrawn();
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  BlendAlpha();
  glUseProgram(colouredProgram_.id);
  // Vertices are in pixels from the bottom-left corner with y upwards; at width 800, x 0 maps to
  // -1 and x 800 to 1.
  const Mat4 screen = glm::ortho(0.0f, static_cast<float>(width_), 0.0f, static_cast<float>(height_));
  glUniformMatrix4fv(colouredProgram_["uTransform"], 1, GL_FALSE, glm::value_ptr(screen));
  glActiveTexture(GL_TEXTURE0);
  Stream(quadVao_, pass.vertices.data(), quads * 4 * sizeof(Vertex2D));
  // Batches are drawn in list order with no depth test, so later ones cover earlier ones.
  for (const Batch2D& batch : pass.batches) {
    // A batch reaching past the streamed vertices is skipped. The sum is taken as size_t so that
    // it does not wrap before the comparison.
    if (batch.quadCount == 0 || batch.firstQuad + static_cast<std::size_t>(batch.quadCount) > quads) continue;
    if (batch.clipped) {
      // An empty clip hides the batch; `continue` here leaves the others to be drawn.
      if (batch.clipWidth <= 0 || batch.clipHeight <= 0) continue;
      const PixelRect clip{batch.clipX, batch.clipY, batch.clipWidth, batch.clipHeight};
      Scissor(&clip);
    } else {
      Scissor(nullptr);
    }
    BindTexture(batch.texture);
    // The last argument is a byte offset into the index buffer, not a pointer: firstQuad 2 starts
    // at 2 * 6 * 4 = 48 bytes.
    glDrawElements(
        GL_TRIANGLES, static_cast<GLsizei>(batch.quadCount * 6), GL_UNSIGNED_INT,
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(batch.firstQuad) * 6 * sizeof(std::uint32_t)));
  }
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

void GlesDevice::Draw(const Pass3D& pass) {
  if (!context_->MakeCurrent() || !msFramebuffer_) return;
  MarkDrawn();
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
  Scissor(nullptr);
  // Opaque meshes go first and write depth. Transparent ones and then particles are tested against
  // that depth without writing their own, so what lies behind them is not cut away.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glActiveTexture(GL_TEXTURE0);
  const Mat4 viewProjection = pass.camera.projection * pass.camera.view;

  // A new number makes the camera and light uniforms of every mesh program out of date;
  // UseMeshProgram sends them again at a program's first use in the pass.
  ++passes_;
  viewProjection_ = viewProjection;
  // Has to run before DrawMeshes, whose choice of program and lights reads the arrays filled here.
  PrepareLights(pass.lighting);
  DrawMeshes(pass, false);
  DrawMeshes(pass, true);

  const std::size_t quads = pass.particleVertices.size() / 4;
  if (quads > 0 && quads <= kMaxQuadsPerDraw) {
    EnsureQuadIndices(quads);
    glDisable(GL_CULL_FACE);
    BlendAlpha();
    glDepthMask(GL_FALSE);
    glUseProgram(colouredProgram_.id);
    glUniformMatrix4fv(colouredProgram_["uTransform"], 1, GL_FALSE, glm::value_ptr(viewProjection));
    Stream(particleVao_, pass.particleVertices.data(), quads * 4 * sizeof(ParticleVertex));
    for (const ParticleBatch& batch : pass.particleBatches) {
      if (batch.quadCount == 0 || batch.firstQuad + static_cast<std::size_t>(batch.quadCount) > quads) continue;
      BindTexture(batch.texture);
      glDrawElements(
          GL_TRIANGLES, static_cast<GLsizei>(batch.quadCount * 6), GL_UNSIGNED_INT,
          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(batch.firstQuad) * 6 * sizeof(std::uint32_t)));
    }
  }
  glBindVertexArray(0);
  // Undoes what the pass changed, so that depth writes are on again and depth testing and culling
  // are off.
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
}

void GlesDevice::PrepareLights(const Lighting& lighting) {
  // Lights past the shader's limit are left out, in the order the caller listed them.
  lightCount_ = static_cast<int>(std::min<std::size_t>(lighting.lights.size(), kShaderMaxLights));
  // A kind the shader does not know is lit as a point light.
  auto kindOf = [&](int i) {
    const LightKind kind = lighting.lights[static_cast<std::size_t>(i)].kind;
    return kind == LightKind::Directional || kind == LightKind::Spot ? kind : LightKind::Point;
  };
  int order[kShaderMaxLights];
  for (int i = 0; i < lightCount_; ++i) order[i] = i;
  // Sorted by kind because LitProgram writes its statements as directional, point, spot, with
  // indices running on through them. A stable sort keeps the caller's order within a kind.
  std::stable_sort(order, order + lightCount_, [&](int a, int b) { return kindOf(a) < kindOf(b); });
  for (int s = 0; s < lightCount_; ++s) {
    const int i = order[s];
    const Light3D& light = lighting.lights[static_cast<std::size_t>(i)];
    // Spot angles are full cone angles in degrees, so they are halved: 60 gives 30 degrees and a
    // cosine of about 0.866. The inner angle is held to the outer one, as a wider inner cone would
    // turn the edge round.
    const float outer = glm::radians(std::clamp(light.spotAngle, 0.0f, 179.0f)) / 2;
    const float inner = std::min(glm::radians(std::clamp(light.innerSpotAngle, 0.0f, 179.0f)) / 2, outer);
    const float outerCos = std::cos(outer);
    // smoothstep needs a rising edge; an inner cone as wide as the outer gives a hard one.
    const float innerCos = std::max(std::cos(inner), outerCos + 1e-4f);
    // Normalising a zero vector would give NaN, so such a light gets a fixed direction.
    const Vec3 direction = glm::length(light.direction) > 0 ? glm::normalize(light.direction) : Vec3(0, 0, 1);
    // The floor keeps the inverse square below finite; a range of 10 is stored as 0.01.
    const float range = light.range > 1e-4f ? light.range : 1e-4f;
    lightKinds_[s] = kindOf(i);
    // The bit stands for the light's place in the caller's list, which is how MeshDraw::lights
    // numbers them. With a spot light listed before a directional one, slot 0 holds the
    // directional light with bit value 2 and slot 1 the spot with bit value 1. The cast keeps
    // eight bits, so a ninth light would get none.
    lightBits_[s] = static_cast<std::uint8_t>(1u << i);
    lightPositions_[s] = Vec4(light.position, static_cast<float>(lightKinds_[s]));
    lightDirections_[s] = Vec4(direction, 1 / (range * range));
    lightColours_[s] = Vec3(light.color) * light.intensity;
    lightCones_[s] = Vec2(outerCos, innerCos);
  }
}

GlesDevice::Program& GlesDevice::UseMeshProgram(const Pass3D& pass, const MeshDraw& draw) {
  const Material& m = draw.material;
  const int textured = m.baseColorTexture ? kMeshTextured : 0;
  // Starts from the general variant, which works for any number of lights, and is replaced below
  // if LitProgram has one made for this count of each kind.
  Program* program = &meshPrograms_[textured | (m.unlit ? 0 : kMeshLit)];
  // Only the lights that may reach the draw, so a fragment adds none that would add nothing to it.
  int wanted = 0;
  if (!m.unlit) {
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < lightCount_; ++i) {
      // Translates the caller's light bits into bits of the sorted order, which SetLights uses.
      if (!(draw.lights & lightBits_[i])) continue;
      wanted |= 1 << i;
      ++counts[static_cast<int>(lightKinds_[i])];
    }
    // A textured draw with one directional and two point lights has the key 1 | 1 << 1 | 2 << 5 =
    // 67.
    if (Program* lit = LitProgram(textured | counts[0] << 1 | counts[1] << 5 | counts[2] << 9)) program = lit;
  }
  glUseProgram(program->id);
  // These uniforms stay the same through a pass, so each program gets them once per pass. Setting
  // lights to -1, which no set of lights equals, makes SetLights upload even if the wanted bits
  // are those of the last pass.
  if (program->pass != passes_) {
    program->pass = passes_;
    program->lights = -1;
    glUniformMatrix4fv((*program)["uViewProjection"], 1, GL_FALSE, glm::value_ptr(viewProjection_));
    glUniform3fv((*program)["uCameraPosition"], 1, glm::value_ptr(pass.camera.position));
    glUniform3fv((*program)["uAmbient"], 1, glm::value_ptr(Vec3(pass.lighting.ambient)));
  }
  if (!m.unlit) SetLights(*program, wanted);
  return *program;
}

// A lit program's kinds: bit 0 textured, then the counts of directional,
// point and spot lights in four bits each.
GlesDevice::Program* GlesDevice::LitProgram(int kinds) {
  auto it = litPrograms_.find(kinds);
  // An entry with id 0 is a build that failed before; null sends the caller to the general
  // variant.
  if (it != litPrograms_.end()) return it->second.id ? &it->second : nullptr;
  // Keeps the number of compiled programs bounded. Further combinations are drawn by the general
  // variant.
  if (litPrograms_.size() >= kMaxLitPrograms) return nullptr;
  Program& program = litPrograms_[kinds];
  static constexpr const char* kAdd[] = {"DirectionalLight(", "PointLight(", "SpotLight("};
  std::string lights;
  // The index runs on across the kinds, so key 67 gives "DirectionalLight(0); PointLight(1);
  // PointLight(2); ". This has to match the order in which SetLights packs the lights.
  int light = 0;
  for (int kind = 0; kind < 3; ++kind)
    for (int n = (kinds >> (1 + 4 * kind)) & 15; n > 0; --n) lights += kAdd[kind] + std::to_string(light++) + "); ";
  const std::string fragment = MeshFragmentShader((kinds & 1 ? kMeshTextured : 0) | kMeshLit, &lights);
  // No error string is asked for, as a failure here is not the draw's failure.
  if (!BuildProgram(program, kMeshVertexShader, fragment.c_str(), nullptr)) {
    // Kept, with no program, so that it is not built again: the looping program draws these.
    glDeleteProgram(program.id);
    program.id = 0;
    return nullptr;
  }
  return &program;
}

// The lights of `wanted` (bits of the uploaded order), in that order.
void GlesDevice::SetLights(Program& program, int wanted) {
  // Draws that follow each other with the same program and the same lights upload nothing.
  if (program.lights == wanted) return;
  program.lights = wanted;
  Vec4 positions[kShaderMaxLights], directions[kShaderMaxLights];
  Vec3 colours[kShaderMaxLights];
  Vec2 cones[kShaderMaxLights];
  int count = 0;
  // Packs the wanted lights without gaps: bits 0 and 2 go to places 0 and 1, the indices the
  // shader's statements use. Needs `program` to be the one in use.
  for (int i = 0; i < lightCount_; ++i) {
    if (!(wanted & (1 << i))) continue;
    positions[count] = lightPositions_[i];
    directions[count] = lightDirections_[i];
    colours[count] = lightColours_[i];
    cones[count] = lightCones_[i];
    ++count;
  }
  glUniform1i(program["uLightCount"], count);
  if (count > 0) {
    glUniform4fv(program["uLightPosition"], count, glm::value_ptr(positions[0]));
    glUniform4fv(program["uLightDirection"], count, glm::value_ptr(directions[0]));
    glUniform3fv(program["uLightColor"], count, glm::value_ptr(colours[0]));
    glUniform2fv(program["uLightCone"], count, glm::value_ptr(cones[0]));
  }
}

// Called twice per pass, first for the opaque draws and then for the transparent ones. Draws keep
// the order of the list, so transparent meshes are blended in the order the caller gave.
void GlesDevice::DrawMeshes(const Pass3D& pass, bool transparent) {
  if (transparent) {
    BlendAlpha();
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
  for (const MeshDraw& draw : pass.draws) {
    if (draw.material.transparent != transparent) continue;
    auto it = meshes_.find(draw.mesh);
    if (it == meshes_.end()) continue;
    const Material& m = draw.material;
    if (m.doubleSided)
      glDisable(GL_CULL_FACE);
    else
      glEnable(GL_CULL_FACE);
    Program& program = UseMeshProgram(pass, draw);
    // The inverse transpose keeps normals at right angles to their surface under uneven scaling: a
    // model stretched by 2 along x scales the normal's x by 0.5. A model matrix scaled to 0 along
    // an axis has no inverse.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(draw.model)));
    glUniformMatrix4fv(program["uModel"], 1, GL_FALSE, glm::value_ptr(draw.model));
    glUniformMatrix3fv(program["uNormalMatrix"], 1, GL_FALSE, glm::value_ptr(normalMatrix));
    glUniform4fv(program["uBaseColor"], 1, glm::value_ptr(m.baseColor));
    glUniform2f(program["uMetallicRoughness"], m.metallic, m.roughness);
    glUniform3fv(program["uEmissive"], 1, glm::value_ptr(Vec3(m.emissive)));
    // Bound for untextured materials too; id 0 selects the white texture.
    BindTexture(m.baseColorTexture);
    glBindVertexArray(it->second.vao);
    glDrawElements(GL_TRIANGLES, it->second.indexCount, GL_UNSIGNED_INT, nullptr);
  }
}

bool GlesDevice::StoreLayer() {
  if (!context_->MakeCurrent() || !msFramebuffer_) return false;
  // The layer's texture is made at the first use and kept until Resize or the destructor releases
  // it, so frames without layers do not pay for it.
  if (!layerFramebuffer_) {
    while (glGetError() != GL_NO_ERROR) {}
    const bool complete = MakeTextureTarget(width_, height_, layerColor_, layerFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
    if (!complete || glGetError() != GL_NO_ERROR) {
      // Half-made names are cleared so that a later call tries again and DrawLayer sees that there
      // is no layer.
      glDeleteFramebuffers(1, &layerFramebuffer_);
      glDeleteTextures(1, &layerColor_);
      layerFramebuffer_ = layerColor_ = 0;
      return false;
    }
  }
  const PixelRect r = region_ ? *region_ : PixelRect{0, 0, width_, height_};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msFramebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, layerFramebuffer_);
  // Blits obey the scissor, and a box left on would cut the copy.
  glDisable(GL_SCISSOR_TEST);
  // Source and target rectangles are equal, as ES requires when it resolves a multisampled buffer.
  // With a region set, the rest of the layer keeps what an earlier call stored.
  glBlitFramebuffer(r.x, r.y, r.x + r.width, r.y + r.height, r.x, r.y, r.x + r.width, r.y + r.height,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
  return true;
}

// Puts back the picture StoreLayer kept, within the current region. Colour alone was stored, so
// depth is left as it is.
void GlesDevice::DrawLayer() {
  if (!context_->MakeCurrent() || !msFramebuffer_ || !layerColor_) return;
  const PixelRect r = region_ ? *region_ : PixelRect{0, 0, width_, height_};
  if (r.width <= 0 || r.height <= 0) return;
  MarkDrawn();
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
  glViewport(0, 0, width_, height_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);  // the layer replaces every sample of the region
  Scissor(nullptr);
  glUseProgram(colouredProgram_.id);
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  const Mat4 screen = glm::ortho(0.0f, w, 0.0f, h);
  glUniformMatrix4fv(colouredProgram_["uTransform"], 1, GL_FALSE, glm::value_ptr(screen));
  // A pixel wider than the region on each side, so the scissor alone decides
  // which samples the layer replaces, as it does for what is drawn over it
  // (llvmpipe lets the samples of the pixel beside a scissor's edge through).
  const float x0 = static_cast<float>(r.x - 1), y0 = static_cast<float>(r.y - 1);
  const float x1 = static_cast<float>(r.x + r.width + 1), y1 = static_cast<float>(r.y + r.height + 1);
  const Color white{1, 1, 1, 1};
  // Texture coordinates are the positions divided by the frame size, so each pixel samples its own
  // texel: in a frame 100 wide, the centre of pixel 10 is 10.5 and samples 0.105, the centre of
  // texel 10.
  const Vertex2D quad[4] = {{{x0, y0}, {x0 / w, y0 / h}, white},
                            {{x1, y0}, {x1 / w, y0 / h}, white},
                            {{x1, y1}, {x1 / w, y1 / h}, white},
                            {{x0, y1}, {x0 / w, y1 / h}, white}};
  EnsureQuadIndices(1);
  Stream(quadVao_, quad, sizeof quad);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, layerColor_);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

// ---- Read-back ----

void GlesDevice::Finish() {
  // Waits until the GPU has done everything issued so far.
  if (context_->MakeCurrent()) glFinish();
}

// Leaves the resolved picture bound for reading. The blit is not scissored.
void GlesDevice::Resolve() {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msFramebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
  glDisable(GL_SCISSOR_TEST);
  // Copies just what was drawn since the last resolve. The resolve target keeps its earlier
  // pixels, so the parts left out are still right.
  if (unresolved_.whole) {
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    for (const PixelRect& r : unresolved_.parts) {
      const int x1 = r.x + r.width, y1 = r.y + r.height;
      glBlitFramebuffer(r.x, r.y, x1, y1, r.x, r.y, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
  }
  unresolved_.Clear();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer_);
}

// GL's rows start at the bottom while the caller's start at the top: with height 3, output row 0
// comes from source row 2. Bytes between the row's end and the stride are not written.
void GlesDevice::CopyFlipped(const std::uint8_t* source, std::uint8_t* rgba, std::size_t stride) const {
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y)
    std::memcpy(rgba + static_cast<std::size_t>(y) * stride, source + static_cast<std::size_t>(height_ - 1 - y) * row,
                row);
}

// Reads at once and makes the caller wait for the GPU; BeginRead and EndRead split that wait. The
// size has to be the frame's own.
bool GlesDevice::ReadPixels(std::uint8_t* rgba, int width, int height, std::size_t stride) {
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  if (!rgba || width != width_ || height != height_ || width < 1 || stride < row) return false;
  if (!context_->MakeCurrent()) return false;
  Resolve();
  readBuffer_.resize(row * static_cast<std::size_t>(height));
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readBuffer_.data());
  // Resolve leaves other framebuffers bound, so the drawing target is put back.
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
  CopyFlipped(readBuffer_.data(), rgba, stride);
  return glGetError() == GL_NO_ERROR;
}

void GlesDevice::ReleaseReads() {
  yuv_.Release();
  for (ReadSlot& slot : reads_) {
    if (slot.fence) glDeleteSync(slot.fence);
    glDeleteBuffers(1, &slot.buffer);
    // Closes the slot as well, so a read still under way is dropped.
    slot = {};
  }
  // Tickets carry the generation they were made in. After this step EndRead refuses the older
  // ones, even if their slot has been taken again by a new read.
  ++readGeneration_;
}

// The RGBA picture flipped as it is copied out, or the YUV planes drawn in
// their final order.
bool GlesDevice::StartRead(ReadFormat format) {
  if (format == ReadFormat::Rgba) {
    Resolve();
    // With a pixel pack buffer bound, the null is an offset of 0 into that buffer, and the call
    // does not wait for the pixels. BeginRead binds it beforehand.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return true;
  }
  // Built at the first YUV read, so a device that reads RGBA alone does not compile it. After a
  // failure the program is reset and the next read tries again.
  if (!yuvProgram_.id) {
    std::string error;
    if (!BuildProgram(yuvProgram_, kYuvVertexShader, kYuvFragmentShader, &error)) {
      glDeleteProgram(yuvProgram_.id);
      yuvProgram_ = {};
      return false;
    }
    glUseProgram(0);
  }
  Resolve();
  // Takes the resolved texture, so Resolve has to come first. The pass is told which parts
  // changed; if it fails, what its planes hold is unknown and the whole frame is marked for the
  // next try.
  if (!yuv_.Draw(yuvProgram_.id, resolveColor_, width_, height_, unconverted_)) {
    unconverted_.All();
    return false;
  }
  unconverted_.Clear();
  const YuvPass::Layout layout = YuvPass::LayoutOf(width_, height_);
  // The planes are read as RGBA pixels, so the size comes from the pass's layout and not from the
  // frame.
  glReadPixels(0, 0, layout.width, layout.height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  return true;
}

std::optional<ReadTicket> GlesDevice::BeginRead(ReadFormat format) {
  if (!msFramebuffer_ || !context_->MakeCurrent()) return std::nullopt;
  // The first slot free: reads that overlap by one picture keep two buffers, not kReadSlots.
  int index = 0;
  while (index < kReadSlots && reads_[index].open) ++index;
  if (index == kReadSlots) return std::nullopt;  // every buffer holds a read not ended yet
  ReadSlot& slot = reads_[index];
  // The size of the buffer has to match what StartRead writes for this format.
  const std::size_t bytes =
      format == ReadFormat::Rgba ? ReadBytes(format, width_, height_) : YuvPass::LayoutOf(width_, height_).bytes();
  while (glGetError() != GL_NO_ERROR) {}
  if (!slot.buffer) glGenBuffers(1, &slot.buffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  // A buffer of the right size is used again; switching a slot between formats allocates it anew.
  if (slot.bytes != bytes) {
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    slot.bytes = bytes;
  }
  const bool started = StartRead(format);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
  // The fence is signalled once the copy into the buffer is done; EndRead waits on it before
  // mapping.
  slot.fence = started ? glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
  glFlush();  // the copy starts now, not at the next wait
  // The slot is marked open after this check, so a failed start leaves it free for the next read.
  if (glGetError() != GL_NO_ERROR || !slot.fence) {
    if (slot.fence) glDeleteSync(slot.fence);
    slot.fence = nullptr;
    return std::nullopt;
  }
  slot.open = true;
  return ReadTicket{index, readGeneration_, width_, height_, format};
}

bool GlesDevice::EndRead(const ReadTicket& ticket, std::uint8_t* pixels, int width, int height, std::size_t stride) {
  const std::size_t row =
      ticket.format == ReadFormat::Rgba ? static_cast<std::size_t>(width) * 4 : static_cast<std::size_t>(width);
  // The generation is compared first: a ticket from before a Resize is refused without touching
  // the slot, which may hold a newer read.
  if (ticket.generation != readGeneration_ || ticket.slot < 0 || ticket.slot >= kReadSlots) return false;
  ReadSlot& slot = reads_[ticket.slot];
  if (!slot.open || !context_->MakeCurrent()) return false;
  // Closed before the arguments are judged, so a ticket can be ended once and a wrong size or a
  // null target still frees the slot. Otherwise such calls would use up the slots until BeginRead
  // had none to give.
  slot.open = false;
  // RGBA rows may be padded, but YUV planes are unpacked with no stride, so there the stride has
  // to equal the width.
  bool ok = pixels && width == width_ && height == height_ &&
            (ticket.format == ReadFormat::Rgba ? stride >= row : stride == row);
  // Waits without a time limit. The fence is deleted whatever the outcome, as the next read in
  // this slot makes its own.
  const GLenum waited = glClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
  glDeleteSync(slot.fence);
  slot.fence = nullptr;
  ok = ok && (waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED);
  if (!ok) return false;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(slot.bytes), GL_MAP_READ_BIT);
  if (mapped) {
    const auto* source = static_cast<const std::uint8_t*>(mapped);
    if (ticket.format == ReadFormat::Rgba)
      CopyFlipped(source, pixels, stride);
    else
      YuvPass::Unpack(source, width, height, pixels);
    // A false result means that the buffer's contents were lost while mapped, so the pixels copied
    // out cannot be relied on.
    ok = glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
  } else {
    ok = false;
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return ok;
}

}  // namespace engine::gfx
