#pragma once
// The render device on OpenGL ES 3.0: a multisampled framebuffer object
// (colour and depth renderbuffers) resolved into a single-sampled one that is
// read back. Texture 0 is a white pixel, so coloured quads share the
// textured path.

#include <engine/gfx/RenderDevice.h>
#include <engine/gfx/plugin/EglContext.h>
#include <engine/gfx/plugin/GlesShaders.h>
#include <engine/gfx/plugin/YuvPass.h>

#include <GLES3/gl3.h>

#include <unordered_map>
#include <vector>

namespace engine::gfx {

class GlesDevice final : public RenderDevice {
 public:
  static std::unique_ptr<RenderDevice> Open(const DeviceOptions& options, std::string* error);
  ~GlesDevice() override;

  const DeviceInfo& info() const override { return info_; }
  bool Resize(int width, int height, std::string* error) override;
  TextureId CreateTexture() override;
  bool UploadTexture(TextureId id, const ImageView& image) override;
  void ReleaseTexture(TextureId id) override;
  MeshId CreateMesh(const MeshData& mesh) override;
  bool UpdateMesh(MeshId id, const MeshData& mesh) override;
  void ReleaseMesh(MeshId id) override;
  void Restrict(std::optional<PixelRect> region) override;
  void Clear(const Color& color) override;
  void Draw(const Pass3D& pass) override;
  void Draw(const Pass2D& pass) override;
  bool StoreLayer() override;
  void DrawLayer() override;
  void Finish() override;
  bool ReadPixels(std::uint8_t* rgba, int width, int height, std::size_t stride) override;
  std::optional<ReadTicket> BeginRead(ReadFormat format) override;
  bool EndRead(const ReadTicket& ticket, std::uint8_t* pixels, int width, int height, std::size_t stride) override;

 private:
  struct Program {
    GLuint id = 0;
    std::uint64_t pass = 0;  // the 3D pass its scene uniforms hold
    int lights = -1;         // the light mask its uniforms hold in this pass; -1: none yet
    std::unordered_map<std::string, GLint> uniforms;
    GLint operator[](const char* name);
  };
  struct Texture {
    GLuint id = 0;
    int width = 0;
    int height = 0;
  };
  struct Mesh {
    GLuint vao = 0, vertices = 0, indices = 0;
    GLsizei indexCount = 0;
  };

  explicit GlesDevice(std::unique_ptr<EglContext> context) : context_(std::move(context)) {}
  bool Setup(const DeviceOptions& options, std::string* error);
  bool BuildProgram(Program& program, const char* vertex, const char* fragment, std::string* error);
  static bool MakeTextureTarget(int width, int height, GLuint& texture, GLuint& framebuffer);
  void ReleaseFramebuffers();
  void ReleaseReads();
  void Resolve();
  // The region, cut to `clip` when there is one, as the scissor; off when neither limits.
  void Scissor(const PixelRect* clip);
  // Counts the region (or the whole picture) as drawn since the last resolve.
  void MarkDrawn();
  // Starts the copy of the picture in `format` into the pixel pack buffer bound.
  bool StartRead(ReadFormat format);
  // Copies GL's bottom-up rows of `source` into `rgba` top-down.
  void CopyFlipped(const std::uint8_t* source, std::uint8_t* rgba, std::size_t stride) const;
  void BindTexture(TextureId id);
  // Room for `quads` quads in the shared index buffer.
  void EnsureQuadIndices(std::size_t quads);
  // Streams `bytes` into the dynamic vertex buffer used by `vao`.
  void Stream(GLuint vao, const void* data, std::size_t bytes);
  void PrepareLights(const Lighting& lighting);
  // The program for `draw`, in use, with the pass's and the draw's lights' uniforms set.
  Program& UseMeshProgram(const Pass3D& pass, const MeshDraw& draw);
  // The lit program built for `kinds` (textured, and how many lights of each
  // kind), or null past kMaxLitPrograms.
  Program* LitProgram(int kinds);
  void SetLights(Program& program, int wanted);
  void DrawMeshes(const Pass3D& pass, bool transparent);
  void FillMesh(const Mesh& mesh, const MeshData& data);

  std::unique_ptr<EglContext> context_;
  DeviceInfo info_;
  int width_ = 0, height_ = 0;
  GLuint msFramebuffer_ = 0, msColor_ = 0, msDepth_ = 0;
  GLuint resolveFramebuffer_ = 0, resolveColor_ = 0;
  GLuint layerFramebuffer_ = 0, layerColor_ = 0;  // made at the first StoreLayer
  std::optional<PixelRect> region_;
  // Drawn since the last resolve, and since the last YUV conversion.
  DrawnRegions unresolved_, unconverted_;
  // The mesh shader's variants: index 1 samples the base colour texture, 2 is lit.
  static constexpr int kMeshTextured = 1, kMeshLit = 2, kMeshVariants = 4;
  Program colouredProgram_, meshPrograms_[kMeshVariants];
  // Lit programs built for the kinds of the lights a draw gets, made at first
  // use; a set of kinds past kMaxLitPrograms draws with the looping program.
  std::unordered_map<int, Program> litPrograms_;
  Mat4 viewProjection_{1};
  std::uint64_t passes_ = 0;
  GLuint quadVao_ = 0, particleVao_ = 0, streamBuffer_ = 0, quadIndexBuffer_ = 0;
  std::size_t quadIndexCapacity_ = 0;
  GLuint white_ = 0;
  // The pass's lights as the shader takes them, directional first, then
  // point, then spot; lightBits_[i]: the bit of the i-th of them in a draw's
  // light mask (the pass's order).
  int lightCount_ = 0;
  LightKind lightKinds_[kShaderMaxLights] = {};
  std::uint8_t lightBits_[kShaderMaxLights] = {};
  Vec4 lightPositions_[kShaderMaxLights], lightDirections_[kShaderMaxLights];
  Vec3 lightColours_[kShaderMaxLights];
  Vec2 lightCones_[kShaderMaxLights];
  std::unordered_map<TextureId, Texture> textures_;
  std::unordered_map<MeshId, Mesh> meshes_;
  std::uint32_t nextTexture_ = 1, nextMesh_ = 1;
  std::vector<std::uint8_t> readBuffer_;
  struct ReadSlot {
    GLuint buffer = 0;      // a pixel pack buffer
    std::size_t bytes = 0;  // its size: the frame's in the format of its last read
    GLsync fence = nullptr;
    bool open = false;
  };
  ReadSlot reads_[kReadSlots];
  std::uint64_t readGeneration_ = 1;
  Program yuvProgram_;  // built at the first Yuv420 read
  YuvPass yuv_;
};

}  // namespace engine::gfx
