// Model::Read: tinygltf parses the file; everything it hands over is checked
// here before use (indices against counts, accessors against their buffers),
// since a model is outside input.
//
// Sections:
//   - Mirroring: Mirror, MirrorRotation
//   - Checked access: View, Reader
//   - Primitives: AttributeOf, ReadPrimitive
//   - Images and errors: ImageLoader, FirstLine
//   - Conversion: Convert
//   - Entry points: Model::Read, Model::ReadFile

#include <engine/model/Model.h>

#include <platform/fs/FileSystem.h>
#include <platform/image/Image.h>

// Pictures decode through the platform's decoder, and no file besides the
// model itself is ever opened: a .glb naming external buffers or images is
// refused rather than read from wherever its URIs point.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <fstream>  // the header's writer needs it even without file access

#include <tiny_gltf.h>

#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

namespace tg = tinygltf;

// ---- Mirroring ----

// Far beyond any model of the studio; more is a damaged file. It bounds all
// the accessors a model reads together, each read counted: a few bytes of
// JSON can name one accessor of zeros (no buffer view) again and again.
constexpr std::size_t kMaxElements = std::size_t{1} << 22;

// S is its own inverse, so S M S is the same transform stated in the mirrored frame, and products
// carry over: (S A S)(S B S) = S (A B) S. Entries that couple x with another axis or with the
// translation change sign, the others do not: a translation of (5, 2, 1) becomes (-5, 2, 1), while
// a scale along x is negated twice and stays.
glm::mat4 Mirror(const glm::mat4& m) {
  glm::mat4 s(1);
  s[0][0] = -1;
  return s * m * s;
}

// Mirroring in x keeps a turn about x and reverses turns about y and z, hence the two minus signs.
// The parameters come in the file's order, x first, while Quat takes w first.
Quat MirrorRotation(float x, float y, float z, float w) { return Normalize(Quat(w, x, -y, -z)); }

// ---- Checked access ----

struct View {
  const unsigned char* base = nullptr;  // null: all zeros (an accessor without a buffer view)
  // Bytes from one element to the next, more than the element's own size where several attributes
  // are interleaved.
  std::size_t stride = 0;
  std::size_t count = 0;
  int componentType = 0;
  int components = 0;
  bool normalized = false;
};

// Gives access to the accessors of one parsed file. Locate checks an accessor and describes it as
// a View, Component decodes single numbers from that, and Floats, Integers and Vectors build whole
// lists on the two. A single Reader has to serve the whole conversion, because the running count
// in elements_ is what bounds all reads together.
class Reader {
 public:
  Reader(const tg::Model& m, std::string* error) : m_(m), error_(error) {}

  // Keeps the first reason given, so a caller failing in turn does not overwrite the more exact
  // one. It returns false so that a check can report and leave in one statement.
  bool Fail(const std::string& why) {
    if (error_ && error_->empty()) *error_ = why;
    return false;
  }

  // Fills v for an accessor that must have `components` numbers per element. The accessor lies in
  // a buffer view and the view in a buffer, so each index is checked before it is followed, and
  // each range against the one around it. On failure v is not to be used.
  bool Locate(int index, int components, View& v, const char* what) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_.accessors.size())
      return Fail(std::string(what) + " names accessor " + std::to_string(index) + ", which does not exist");
    const tg::Accessor& a = m_.accessors[static_cast<std::size_t>(index)];
    if (a.sparse.isSparse) return Fail(std::string(what) + " uses a sparse accessor, which is not read");
    if (tg::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)) != components)
      return Fail(std::string(what) + " has accessor " + std::to_string(index) + " of the wrong type");
    const int size = tg::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    if (size <= 0) return Fail(std::string(what) + " has an unknown component type");
    // elements_ never exceeds kMaxElements, so this difference cannot wrap, whereas elements_ +
    // a.count could for a huge count. With 4000000 of the 4194304 elements used up, 194304 remain
    // and a count of 200000 is refused.
    if (a.count > kMaxElements - elements_) return Fail(std::string(what) + " has too many elements");
    elements_ += a.count;
    v = View{nullptr, 0, a.count, a.componentType, components, a.normalized};
    if (a.bufferView < 0) return true;
    if (static_cast<std::size_t>(a.bufferView) >= m_.bufferViews.size())
      return Fail(std::string(what) + " names a buffer view that does not exist");
    const tg::BufferView& bv = m_.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= m_.buffers.size())
      return Fail(std::string(what) + " names a buffer that does not exist");
    const std::vector<unsigned char>& data = m_.buffers[static_cast<std::size_t>(bv.buffer)].data;
    // The stride is the view's own or, where it states none, the size of one tightly packed
    // element. tinygltf reports an invalid one as -1.
    const int stride = a.ByteStride(bv);
    if (stride <= 0) return Fail(std::string(what) + " has an invalid byte stride");
    const std::size_t element = static_cast<std::size_t>(size) * static_cast<std::size_t>(components);
    // The offset is compared first, so the subtraction behind it cannot wrap.
    if (bv.byteOffset > data.size() || bv.byteLength > data.size() - bv.byteOffset)
      return Fail(std::string(what) + " reaches past its buffer");
    // A count of 0 is left out because count - 1 would wrap. The last element needs only its own
    // bytes, not a full stride: 10 elements of 12 bytes at stride 32 end at 32 * 9 + 12 = 300, not
    // at 320.
    if (a.count > 0) {
      // Both terms stay far below overflow: count and stride are bounded.
      const std::size_t end = a.byteOffset + static_cast<std::size_t>(stride) * (a.count - 1) + element;
      // The offset is also tested by itself, since a huge one could wrap `end` round to a small
      // number.
      if (a.byteOffset > bv.byteLength || end > bv.byteLength)
        return Fail(std::string(what) + " reaches past its buffer view");
    }
    v.base = data.data() + bv.byteOffset + a.byteOffset;
    v.stride = static_cast<std::size_t>(stride);
    return true;
  }

  // Gives component c of element i as a double, which holds each value of the types decoded here
  // exactly, 32-bit integers included. The caller keeps i below v.count and c below v.components;
  // Locate has made sure that those bytes exist.
  static double Component(const View& v, std::size_t i, int c) {
    if (!v.base) return 0;
    const unsigned char* p = v.base + i * v.stride;
    auto read = [&](auto sample) {
      // memcpy, because the file need not align the number for its type. The argument only carries
      // the type; its value is overwritten.
      std::memcpy(&sample, p + sizeof(sample) * static_cast<std::size_t>(c), sizeof(sample));
      return sample;
    };
    switch (v.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: return read(float{});
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
        double x = read(std::uint8_t{});
        return v.normalized ? x / 255.0 : x;
      }
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        double x = read(std::int8_t{});
        // Signed types reach one step further below zero than above: -128 / 127 would be about
        // -1.008, so it is held at -1, the same as -127.
        return v.normalized ? std::max(x / 127.0, -1.0) : x;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        double x = read(std::uint16_t{});
        return v.normalized ? x / 65535.0 : x;
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        double x = read(std::int16_t{});
        return v.normalized ? std::max(x / 32767.0, -1.0) : x;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return read(std::uint32_t{});
      default: return 0;
    }
  }

  // Reads a whole accessor into one flat list, element after element: component c of element i
  // lands at i * components + c.
  bool Floats(int index, int components, std::vector<float>& out, const char* what) {
    View v;
    if (!Locate(index, components, v, what)) return false;
    // Plain integers are refused, since only normalised ones stand for fractions. 32-bit integers
    // and doubles are refused even when marked as normalised.
    if (v.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT || v.componentType == TINYGLTF_COMPONENT_TYPE_DOUBLE ||
        (v.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT && !v.normalized))
      return Fail(std::string(what) + " must hold floats or normalised integers");
    out.resize(v.count * static_cast<std::size_t>(components));
    for (std::size_t i = 0; i < v.count; ++i)
      for (int c = 0; c < components; ++c)
        out[i * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] =
            static_cast<float>(Component(v, i, c));
    return true;
  }

  // The counterpart of Floats for vertex indices and joint numbers, with the same flat layout.
  // Signed and normalised types are refused, so each result is the whole number stored in the
  // file.
  bool Integers(int index, int components, std::vector<std::uint32_t>& out, const char* what) {
    View v;
    if (!Locate(index, components, v, what)) return false;
    if (v.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        v.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        v.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
      return Fail(std::string(what) + " must hold unsigned integers");
    if (v.normalized) return Fail(std::string(what) + " must not be normalised");
    out.resize(v.count * static_cast<std::size_t>(components));
    for (std::size_t i = 0; i < v.count; ++i)
      for (int c = 0; c < components; ++c)
        out[i * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] =
            static_cast<std::uint32_t>(Component(v, i, c));
    return true;
  }

  // Groups the flat floats into vectors of N. mirrorX is for data that lives in space, such as
  // positions, normals and their deltas; texture coordinates and joint weights pass false, as
  // their first component is no x axis.
  template <class Vec, int N>
  bool Vectors(int index, std::vector<Vec>& out, const char* what, bool mirrorX) {
    std::vector<float> flat;
    if (!Floats(index, N, flat, what)) return false;
    out.resize(flat.size() / N);
    for (std::size_t i = 0; i < out.size(); ++i)
      for (int c = 0; c < N; ++c) out[i][c] = flat[i * N + static_cast<std::size_t>(c)];
    if (mirrorX)
      for (auto& p : out) p[0] = -p[0];
    return true;
  }

 private:
  const tg::Model& m_;
  std::string* error_;
  std::size_t elements_ = 0;  // read so far, at most kMaxElements
};

// ---- Primitives ----

int AttributeOf(const tg::Primitive& p, const char* name) {
  // -1 stands for an absent attribute, the same mark the callers test for optional data.
  auto it = p.attributes.find(name);
  return it == p.attributes.end() ? -1 : it->second;
}

// Fills `out` from one primitive. The positions come first because they fix the vertex count that
// the other attributes and the morph targets must match; the triangles come last, checked against
// the same count. On failure `out` may be half filled and is to be dropped.
bool ReadPrimitive(Reader& r, const tg::Primitive& p, ModelPrimitive& out, const std::string& where) {
  const int position = AttributeOf(p, "POSITION");
  if (position < 0) return r.Fail(where + " has no positions");
  if (!r.Vectors<Vec3, 3>(position, out.positions, where.c_str(), true)) return false;
  const std::size_t n = out.positions.size();
  auto sameCount = [&](std::size_t count, const char* what) {
    return count == n || r.Fail(where + ": its " + what + " do not match its " + std::to_string(n) + " positions");
  };
  if (int i = AttributeOf(p, "NORMAL"); i >= 0)
    if (!r.Vectors<Vec3, 3>(i, out.normals, where.c_str(), true) || !sameCount(out.normals.size(), "normals"))
      return false;
  if (int i = AttributeOf(p, "TEXCOORD_0"); i >= 0)
    if (!r.Vectors<Vec2, 2>(i, out.uvs, where.c_str(), false) || !sameCount(out.uvs.size(), "texture coordinates"))
      return false;
  const int joints = AttributeOf(p, "JOINTS_0"), weights = AttributeOf(p, "WEIGHTS_0");
  // True when exactly one of the two is present.
  if ((joints < 0) != (weights < 0)) return r.Fail(where + " has joints without weights or weights without joints");
  if (joints >= 0) {
    std::vector<std::uint32_t> flat;
    if (!r.Integers(joints, 4, flat, where.c_str()) || !sameCount(flat.size() / 4, "joints")) return false;
    out.joints.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      for (int c = 0; c < 4; ++c) {
        std::uint32_t j = flat[i * 4 + static_cast<std::size_t>(c)];
        // Joints are kept in 16 bits, where joint 65536 would silently turn into joint 0. Whether
        // the skin has that joint is checked in Convert, once a node pairs the mesh with a skin.
        if (j > 0xffff) return r.Fail(where + " names a joint beyond 65535");
        out.joints[i][c] = static_cast<std::uint16_t>(j);
      }
    if (!r.Vectors<Vec4, 4>(weights, out.weights, where.c_str(), false) || !sameCount(out.weights.size(), "weights"))
      return false;
    // Skinning relies on a sum of 1, so (2, 1, 1, 0) becomes (0.5, 0.25, 0.25, 0). Weights that
    // are all zero would blend to a zero matrix and pull the vertex to the origin; such a vertex
    // follows its first joint instead.
    for (Vec4& w : out.weights) {
      float sum = w.x + w.y + w.z + w.w;
      w = sum > 0 ? w / sum : Vec4(1, 0, 0, 0);
    }
  }
  // A target may move positions, normals, both or neither, and an absent part stays an empty list.
  // It is added even when empty, because weights and names refer to targets by their place in the
  // list.
  for (std::size_t t = 0; t < p.targets.size(); ++t) {
    ModelMorphTarget target;
    const auto& attributes = p.targets[t];
    if (auto it = attributes.find("POSITION"); it != attributes.end())
      if (!r.Vectors<Vec3, 3>(it->second, target.positions, where.c_str(), true) ||
          !sameCount(target.positions.size(), "morph positions"))
        return false;
    if (auto it = attributes.find("NORMAL"); it != attributes.end())
      if (!r.Vectors<Vec3, 3>(it->second, target.normals, where.c_str(), true) ||
          !sameCount(target.normals.size(), "morph normals"))
        return false;
    out.targets.push_back(std::move(target));
  }

  std::vector<std::uint32_t> source;
  if (p.indices >= 0) {
    if (!r.Integers(p.indices, 1, source, where.c_str())) return false;
  } else {
    // Without indices the vertices are used in order, as if the file had listed 0, 1, 2 and so on,
    // so both kinds share the code below.
    source.resize(n);
    for (std::size_t i = 0; i < n; ++i) source[i] = static_cast<std::uint32_t>(i);
  }
  // Checked before any triangle is made, so each entry of out.indices is a valid vertex.
  for (std::uint32_t i : source)
    if (i >= n) return r.Fail(where + " has an index beyond its " + std::to_string(n) + " vertices");
  // Triangles as lists, each wound the other way round for the mirrored frame.
  auto emit = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    out.indices.insert(out.indices.end(), {a, c, b});
  };
  // tinygltf leaves the mode at -1 when the file states none, and glTF's default is triangles.
  const int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
  if (mode == TINYGLTF_MODE_TRIANGLES) {
    // Indices that do not fill a triangle are left over: of 7, those at 0 to 2 and 3 to 5 are
    // used. Adding to i rather than subtracting from the size keeps short lists from wrapping.
    for (std::size_t i = 0; i + 2 < source.size(); i += 3) emit(source[i], source[i + 1], source[i + 2]);
  } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
    // Neighbouring triangles of a strip run in opposite directions, so each odd one swaps its
    // first two corners. The strip 0 1 2 3 gives emit(0, 1, 2) and emit(2, 1, 3).
    for (std::size_t i = 0; i + 2 < source.size(); ++i)
      i % 2 == 0 ? emit(source[i], source[i + 1], source[i + 2]) : emit(source[i + 1], source[i], source[i + 2]);
  } else if (mode == TINYGLTF_MODE_TRIANGLE_FAN) {
    // The triangles share the first vertex: 0 1 2 3 gives emit(0, 1, 2) and emit(0, 2, 3).
    for (std::size_t i = 1; i + 1 < source.size(); ++i) emit(source[0], source[i], source[i + 1]);
  }
  // Points and lines have no surface to show; such a primitive stays empty.
  out.material = p.material;
  return true;
}

// ---- Images and errors ----

// `model` is the one being read: its buffers and views are in place when
// the pictures come, and tinygltf hands over a view's bytes without checking
// that the view lies inside its buffer.
bool ImageLoader(tg::Image* image, const int index, std::string* err, std::string*, int, int,
                 const unsigned char* bytes, int size, void* model) {
  // A picture embedded as a data URI has no buffer view, so there is no range to compare it with.
  if (image->bufferView >= 0) {
    const auto& m = *static_cast<const tg::Model*>(model);
    // at() throws for a bad index, including a buffer of -1 cast to a huge number; the catch in
    // Model::Read turns that into an ordinary failure.
    const tg::BufferView& view = m.bufferViews.at(static_cast<std::size_t>(image->bufferView));
    const std::vector<unsigned char>& data = m.buffers.at(static_cast<std::size_t>(view.buffer)).data;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
      if (err) *err += "image " + std::to_string(index) + " reaches past its buffer\n";
      return false;
    }
  }
  std::string why;
  auto decoded = platform::DecodeImage(
      std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)), &why);
  if (!decoded) {
    if (err) *err += "image " + std::to_string(index) + " cannot be decoded: " + why + "\n";
    return false;
  }
  // Convert takes over pixels only in this form, four components of 8 bits, so the fields have to
  // describe the decoded data and not the file's own format.
  image->width = decoded->width;
  image->height = decoded->height;
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image = std::move(decoded->rgba);
  return true;
}

std::string FirstLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Trailing line breaks are gone by now, so a break found here separates two messages, and only
  // the first is kept.
  if (auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
  return text;
}

// ---- Conversion ----

bool Convert(const tg::Model& g, Model& m, std::string* error) {
  // The order of the sections counts, as each one checks its indices against lists built before
  // it: textures use pictures, materials use textures, meshes use materials, nodes use meshes and
  // skins, and animations use nodes. List positions stay those of the file, so its indices can be
  // kept as they are. The first failure ends the conversion and leaves m half filled.
  Reader r(g, error);
  const auto nodeCount = g.nodes.size();
  auto validNode = [&](int i) { return i >= 0 && static_cast<std::size_t>(i) < nodeCount; };

  std::vector<std::shared_ptr<Texture2D>> pictures;
  for (std::size_t ii = 0; ii < g.images.size(); ++ii) {
    const tg::Image& image = g.images[ii];
    // tinygltf keeps the URI of an external picture it was told not to open.
    if (image.image.empty())
      return r.Fail("image " + std::to_string(ii) + (image.uri.empty() ? "" : " ('" + image.uri + "')") +
                    " is not inside the model");
    auto t = std::make_shared<Texture2D>();
    // Pixels are copied only when their size agrees with the stated width and height; otherwise
    // the texture stays as constructed. It joins the list either way, so that later pictures keep
    // their indices.
    if (image.component == 4 && image.bits == 8 &&
        image.image.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
      t->width = image.width;
      t->height = image.height;
      t->rgba = image.image;
    }
    pictures.push_back(std::move(t));
  }
  for (const tg::Texture& t : g.textures) {
    ModelTexture texture;
    texture.name = t.name;
    // A missing or unknown source is no error here but leaves the image null, so code using a
    // texture has to expect that. Textures naming the same picture share one Texture2D.
    if (t.source >= 0 && static_cast<std::size_t>(t.source) < pictures.size())
      texture.image = pictures[static_cast<std::size_t>(t.source)];
    // The horizontal wrap mode sets the flag. Mirrored repeat counts as repeat, and so does a
    // texture without a sampler.
    if (t.sampler >= 0 && static_cast<std::size_t>(t.sampler) < g.samplers.size())
      texture.repeat = g.samplers[static_cast<std::size_t>(t.sampler)].wrapS != TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    m.textures.push_back(std::move(texture));
  }

  for (const tg::Material& gm : g.materials) {
    ModelMaterial mat;
    mat.name = gm.name;
    const auto& pbr = gm.pbrMetallicRoughness;
    for (std::size_t c = 0; c < 4 && c < pbr.baseColorFactor.size(); ++c)
      mat.baseColor[static_cast<int>(c)] = static_cast<float>(pbr.baseColorFactor[c]);
    if (pbr.baseColorTexture.index >= 0) {
      if (static_cast<std::size_t>(pbr.baseColorTexture.index) >= m.textures.size())
        return r.Fail("material '" + gm.name + "' names a texture that does not exist");
      mat.baseColorTexture = pbr.baseColorTexture.index;
    }
    mat.metallic = static_cast<float>(pbr.metallicFactor);
    mat.roughness = static_cast<float>(pbr.roughnessFactor);
    for (std::size_t c = 0; c < 3 && c < gm.emissiveFactor.size(); ++c)
      mat.emissive[static_cast<int>(c)] = static_cast<float>(gm.emissiveFactor[c]);
    mat.doubleSided = gm.doubleSided;
    mat.blend = gm.alphaMode == "BLEND";
    if (gm.alphaMode == "MASK") mat.alphaCutoff = static_cast<float>(gm.alphaCutoff);
    m.materials.push_back(std::move(mat));
  }

  for (std::size_t mi = 0; mi < g.meshes.size(); ++mi) {
    const tg::Mesh& gm = g.meshes[mi];
    ModelMeshData mesh;
    mesh.name = gm.name;
    const std::string where = "mesh '" + (gm.name.empty() ? std::to_string(mi) : gm.name) + "'";
    std::size_t targets = 0;
    for (std::size_t pi = 0; pi < gm.primitives.size(); ++pi) {
      ModelPrimitive prim;
      if (!ReadPrimitive(r, gm.primitives[pi], prim, where + " primitive " + std::to_string(pi))) return false;
      // Compared as signed numbers, so that -1 for the default material passes.
      if (prim.material >= static_cast<int>(m.materials.size()))
        return r.Fail(where + " names a material that does not exist");
      // The first primitive sets the number of targets. The others must agree, because weights and
      // names are kept once per mesh and apply to each primitive by target index.
      if (pi == 0) targets = prim.targets.size();
      if (prim.targets.size() != targets)
        return r.Fail(where + ": its primitives have different numbers of morph targets");
      mesh.primitives.push_back(std::move(prim));
    }
    // Sized by the targets and not by the file's list: missing weights stay 0 and surplus ones are
    // ignored. ModelMesh counts on weights and targetNames having one entry per target.
    mesh.weights.assign(targets, 0.0f);
    for (std::size_t t = 0; t < targets && t < gm.weights.size(); ++t)
      mesh.weights[t] = static_cast<float>(gm.weights[t]);
    mesh.targetNames.assign(targets, "");
    if (gm.extras.Has("targetNames")) {
      const tg::Value& names = gm.extras.Get("targetNames");
      // ArrayLen is 0 for a value that is no array, so odd extras leave targets unnamed instead of
      // failing the model.
      for (std::size_t t = 0; t < targets && t < names.ArrayLen(); ++t)
        if (names.Get(static_cast<int>(t)).IsString())
          mesh.targetNames[t] = names.Get(static_cast<int>(t)).Get<std::string>();
    }
    m.meshes.push_back(std::move(mesh));
  }

  for (std::size_t si = 0; si < g.skins.size(); ++si) {
    const tg::Skin& gs = g.skins[si];
    ModelSkin skin;
    skin.name = gs.name;
    const std::string where = "skin '" + (gs.name.empty() ? std::to_string(si) : gs.name) + "'";
    // ModelInstance::Build uses these numbers as indices without testing them again.
    for (int j : gs.joints)
      if (!validNode(j)) return r.Fail(where + " names a joint node that does not exist");
    skin.joints = gs.joints;
    if (gs.inverseBindMatrices >= 0) {
      std::vector<float> flat;
      if (!r.Floats(gs.inverseBindMatrices, 16, flat, where.c_str())) return false;
      if (flat.size() / 16 != skin.joints.size()) return r.Fail(where + " has not one inverse bind matrix per joint");
      // glTF stores matrices column by column, as glm does, so no transpose is needed. They are
      // mirrored like the vertices and nodes they are multiplied with.
      for (std::size_t j = 0; j < skin.joints.size(); ++j)
        skin.inverseBind.push_back(Mirror(glm::make_mat4(&flat[j * 16])));
    } else {
      // glTF takes absent matrices as identity, which mirroring leaves unchanged.
      skin.inverseBind.assign(skin.joints.size(), glm::mat4(1));
    }
    m.skins.push_back(std::move(skin));
  }

  // All nodes exist before any is filled, so a node's index here is its index in the file, which
  // joints, children and channels rely on.
  m.nodes.resize(nodeCount);
  std::size_t placedVertices = 0;
  for (std::size_t i = 0; i < nodeCount; ++i) {
    const tg::Node& gn = g.nodes[i];
    ModelNode& n = m.nodes[i];
    n.name = gn.name.empty() ? "Node" + std::to_string(i) : gn.name;
    // A matrix is mirrored as a whole and then split up, because objects and animation channels
    // work with separate translation, rotation and scale. Skew and perspective are split off as
    // well and not kept.
    if (gn.matrix.size() == 16) {
      float flat[16];
      for (int k = 0; k < 16; ++k) flat[k] = static_cast<float>(gn.matrix[static_cast<std::size_t>(k)]);
      glm::vec3 skew;
      glm::vec4 perspective;
      if (!glm::decompose(Mirror(glm::make_mat4(flat)), n.scale, n.rotation, n.translation, skew, perspective))
        return r.Fail("node '" + n.name + "' has a matrix that is no transform");
      n.rotation = Normalize(n.rotation);
    } else {
      // Parts the file leaves out keep the defaults of ModelNode. Scale needs no sign change, as
      // it acts along the axes: (2, 1, 1) means the same in both frames.
      if (gn.translation.size() == 3) n.translation = Vec3(-gn.translation[0], gn.translation[1], gn.translation[2]);
      if (gn.rotation.size() == 4)
        n.rotation = MirrorRotation(static_cast<float>(gn.rotation[0]), static_cast<float>(gn.rotation[1]),
                                    static_cast<float>(gn.rotation[2]), static_cast<float>(gn.rotation[3]));
      if (gn.scale.size() == 3) n.scale = Vec3(gn.scale[0], gn.scale[1], gn.scale[2]);
    }
    if (gn.mesh >= 0 && static_cast<std::size_t>(gn.mesh) >= m.meshes.size())
      return r.Fail("node '" + n.name + "' names a mesh that does not exist");
    if (gn.skin >= 0 && static_cast<std::size_t>(gn.skin) >= m.skins.size())
      return r.Fail("node '" + n.name + "' names a skin that does not exist");
    n.mesh = gn.mesh;
    // A skin only matters together with a mesh, so it is dropped from a node without one.
    n.skin = gn.mesh >= 0 ? gn.skin : -1;
    for (double w : gn.weights) n.weights.push_back(static_cast<float>(w));
    if (n.mesh >= 0) {
      const ModelMeshData& mesh = m.meshes[static_cast<std::size_t>(n.mesh)];
      // Every node that places a mesh is drawn (and deformed) on its own.
      for (const ModelPrimitive& p : mesh.primitives) placedVertices += p.positions.size();
      // The Reader's limit does not cover this, as it counts a mesh once however many nodes use
      // it: 1000 vertices placed by 5000 nodes are read once but deformed as 5000000.
      if (placedVertices > kMaxElements) return r.Fail("its nodes place more vertices than a model may have");
      // An empty list is fine and means the mesh's default weights.
      if (!n.weights.empty() && n.weights.size() != mesh.weights.size())
        return r.Fail("node '" + n.name + "' has not one morph weight per target of its mesh");
      for (const ModelPrimitive& p : mesh.primitives) {
        if (p.joints.empty()) continue;
        if (n.skin < 0) continue;  // drawn unskinned, as glTF says of a mesh without a skin
        // Checked per node, because the same mesh may be placed with different skins.
        // ModelMesh::DeformedVertices then looks up joint matrices without a test of its own.
        const std::size_t jointCount = m.skins[static_cast<std::size_t>(n.skin)].joints.size();
        for (const auto& j : p.joints)
          for (int c = 0; c < 4; ++c)
            if (j[c] >= jointCount) return r.Fail("mesh '" + mesh.name + "' names a joint its skin does not have");
      }
    }
    for (int c : gn.children) {
      if (!validNode(c)) return r.Fail("node '" + n.name + "' has a child that does not exist");
      n.children.push_back(c);
    }
  }
  // A second pass, since a child may come before its parent in the file. With one parent at most,
  // the walk from the roots makes at most one object per node. A child listed twice by the same
  // node is refused too, because its parent is already set.
  for (std::size_t i = 0; i < nodeCount; ++i)
    for (int c : m.nodes[i].children) {
      ModelNode& child = m.nodes[static_cast<std::size_t>(c)];
      if (child.parent >= 0 || static_cast<std::size_t>(c) == i)
        return r.Fail("node '" + child.name + "' has more than one parent");
      child.parent = static_cast<int>(i);
    }
  // A cycle leaves nodes that no parentless node reaches.
  std::vector<char> reached(nodeCount, 0);
  std::vector<int> stack;
  for (std::size_t i = 0; i < nodeCount; ++i)
    if (m.nodes[i].parent < 0) stack.push_back(static_cast<int>(i));
  // Each node has at most one parent, so none is pushed twice. The walk ends even if there is a
  // cycle, since the nodes on it all have parents within it and never get onto the stack.
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    reached[static_cast<std::size_t>(i)] = 1;
    for (int c : m.nodes[static_cast<std::size_t>(i)].children) stack.push_back(c);
  }
  if (std::find(reached.begin(), reached.end(), 0) != reached.end()) return r.Fail("its node tree has a cycle");

  // Without a default scene the first one is used. With no scenes at all, or an index beyond them,
  // the parentless nodes become the roots.
  const int sceneIndex = g.defaultScene >= 0 ? g.defaultScene : (g.scenes.empty() ? -1 : 0);
  if (sceneIndex >= 0 && static_cast<std::size_t>(sceneIndex) < g.scenes.size()) {
    std::vector<char> placed(nodeCount, 0);
    for (int n : g.scenes[static_cast<std::size_t>(sceneIndex)].nodes) {
      // A node with a parent would be built twice, once as a root and once below that parent.
      if (!validNode(n) || m.nodes[static_cast<std::size_t>(n)].parent >= 0)
        return r.Fail("its scene names a node that is not a root");
      // Each naming would place the whole tree below it once more.
      if (placed[static_cast<std::size_t>(n)]++)
        return r.Fail("its scene names node '" + m.nodes[static_cast<std::size_t>(n)].name + "' twice");
      m.roots.push_back(n);
    }
  } else {
    for (std::size_t i = 0; i < nodeCount; ++i)
      if (m.nodes[i].parent < 0) m.roots.push_back(static_cast<int>(i));
  }

  for (std::size_t ai = 0; ai < g.animations.size(); ++ai) {
    const tg::Animation& ga = g.animations[ai];
    ModelAnimation anim;
    anim.name = ga.name.empty() ? "Animation" + std::to_string(ai) : ga.name;
    const std::string where = "animation '" + anim.name + "'";
    for (const tg::AnimationChannel& gc : ga.channels) {
      if (!validNode(gc.target_node)) continue;  // a channel for an extension's target
      if (gc.sampler < 0 || static_cast<std::size_t>(gc.sampler) >= ga.samplers.size())
        return r.Fail(where + " names a sampler that does not exist");
      const tg::AnimationSampler& gs = ga.samplers[static_cast<std::size_t>(gc.sampler)];
      ModelChannel ch;
      ch.node = gc.target_node;
      if (gc.target_path == "translation")
        ch.path = ModelChannel::Path::Translation, ch.width = 3;
      else if (gc.target_path == "rotation")
        ch.path = ModelChannel::Path::Rotation, ch.width = 4;
      else if (gc.target_path == "scale")
        ch.path = ModelChannel::Path::Scale, ch.width = 3;
      else if (gc.target_path == "weights")
        ch.path = ModelChannel::Path::Weights;
      else
        continue;  // "pointer" and other extension paths
      if (gs.interpolation == "STEP")
        ch.interpolation = ModelChannel::Interpolation::Step;
      else if (gs.interpolation == "CUBICSPLINE")
        ch.interpolation = ModelChannel::Interpolation::CubicSpline;
      // The number of values per key depends on the mesh, so the node must have one. A width of 0
      // would leave a channel without any values.
      if (ch.path == ModelChannel::Path::Weights) {
        const int mesh = m.nodes[static_cast<std::size_t>(ch.node)].mesh;
        if (mesh < 0) return r.Fail(where + " animates the morph weights of a node without a mesh");
        ch.width = static_cast<int>(m.meshes[static_cast<std::size_t>(mesh)].weights.size());
        if (ch.width == 0) return r.Fail(where + " animates the morph weights of a mesh without targets");
      }
      if (!r.Floats(gs.input, 1, ch.times, where.c_str())) return false;
      // Finiteness is tested first because a NaN would slip through the comparisons, which are all
      // false for it. Equal neighbouring times pass; only a step back is refused.
      for (std::size_t k = 0; k < ch.times.size(); ++k)
        if (!std::isfinite(ch.times[k]) || ch.times[k] < 0 || (k > 0 && ch.times[k] < ch.times[k - 1]))
          return r.Fail(where + " has key times that do not increase");
      // Weights are scalars in the file, `width` of them per key.
      if (!r.Floats(gs.output, ch.path == ModelChannel::Path::Weights ? 1 : ch.width, ch.values, where.c_str()))
        return false;
      // A cubic rotation takes 4 * 3 = 12 floats per key, so 5 keys need 60; a linear weights
      // channel for 2 targets needs 10.
      const std::size_t perKey =
          static_cast<std::size_t>(ch.width) * (ch.interpolation == ModelChannel::Interpolation::CubicSpline ? 3 : 1);
      if (ch.values.size() != ch.times.size() * perKey) return r.Fail(where + " has not one value per key");
      // Cubic tangents lie in the same list, three floats each, and are negated along with the
      // values, as the slope of a mirrored curve is mirrored too.
      if (ch.path == ModelChannel::Path::Translation)
        for (std::size_t k = 0; k < ch.values.size(); k += 3) ch.values[k] = -ch.values[k];
      // The signs are those of MirrorRotation, but nothing is normalised here: the tangents of a
      // cubic spline share this list and are no unit quaternions.
      if (ch.path == ModelChannel::Path::Rotation)
        for (std::size_t k = 0; k < ch.values.size(); k += 4)
          ch.values[k + 1] = -ch.values[k + 1], ch.values[k + 2] = -ch.values[k + 2];
      // The channel that ends last sets the length; an animation without keys keeps 0.
      if (!ch.times.empty()) anim.length = std::max(anim.length, static_cast<double>(ch.times.back()));
      anim.channels.push_back(std::move(ch));
    }
    m.animations.push_back(std::move(anim));
  }
  return true;
}

}  // namespace

// ---- Entry points ----

std::shared_ptr<const Model> Model::Read(std::string_view bytes, const std::string& source, std::string* error) {
  // Parses the bytes into tinygltf's model and converts that into the engine's. The result is
  // handed out only after Convert succeeds, so a half-filled model never reaches the caller.
  std::string why;
  auto fail = [&](const std::string& reason) -> std::shared_ptr<const Model> {
    if (error) *error = reason.empty() ? "it is damaged" : reason;
    return nullptr;
  };
  tg::TinyGLTF loader;
  tg::Model g;
  loader.SetImageLoader(ImageLoader, &g);
  std::string warn;
  bool ok = false;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  try {
    // A binary file is recognised by its first four bytes and not by its name; anything else is
    // tried as JSON.
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "glTF")
      ok = loader.LoadBinaryFromMemory(&g, &why, &warn, data, static_cast<unsigned int>(bytes.size()), "");
    else
      ok = loader.LoadASCIIFromString(&g, &why, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), "");
  } catch (const std::exception& e) {
    // Covers exceptions from the parser and from ImageLoader, which it calls, so the caller sees
    // only nullptr and a message.
    return fail(std::string("tinygltf failed: ") + e.what());
  }
  if (!ok) return fail(FirstLine(why.empty() ? "it is no glTF 2.0 file" : why));
  auto m = std::make_shared<Model>();
  m->source = source;
  // The Reader writes a reason only into an empty string, so text left by the parser would hide
  // Convert's own.
  why.clear();
  if (!Convert(g, *m, &why)) return fail(why);
  return m;
}

std::shared_ptr<const Model> Model::ReadFile(const std::string& path, std::string* error) {
  auto bytes = platform::fs::ReadFile(path);
  if (!bytes) {
    if (error) *error = "the file is missing or cannot be read";
    return nullptr;
  }
  // The parser takes the size as a 32-bit number: a file 10 bytes longer than 4 GiB would
  // otherwise be read as one of 10 bytes.
  if (bytes->size() > 0xffffffffu) {
    if (error) *error = "the file is too large";
    return nullptr;
  }
  return Read(*bytes, path, error);
}

}  // namespace engine
