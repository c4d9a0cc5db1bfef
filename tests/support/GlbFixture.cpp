/*
 * Builds a model in memory as a JSON document plus a binary buffer, then joins the two into one
 * .glb string. The document's buffer views hold byte offsets into the buffer, so the order of the
 * appends in TexturedTriangle and the offsets written there must change together.
 */
#include <tests/support/GlbFixture.h>

#include <tests/support/MediaFixtures.h>

#include <cstdint>
#include <cstring>

namespace testsupport {

namespace {

// Copies the value's bytes in host order; glTF wants little-endian, so the host has to match.
template <class T>
void Append(std::string& out, const T& value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// The outer % 4 adds nothing to a length that is already a multiple of 4; 66 bytes get (4 - 2) % 4
// = 2 more.
void Pad(std::string& s, char with) { s.append((4 - s.size() % 4) % 4, with); }

}  // namespace

GlbParts TexturedTriangle() {
  GlbParts p;
  for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) Append(p.bin, f);  // 36 bytes of positions
  for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f}) Append(p.bin, f);                 // 24 bytes of uvs
  for (std::uint16_t i : {0, 1, 2}) Append(p.bin, i);                              // 6 bytes of indices
  // 36 + 24 + 6 = 66 bytes so far, padded to 68, which is where the picture starts.
  Pad(p.bin, 0);
  const std::size_t pictureAt = p.bin.size();
  const std::string picture = OrangePng(1, 1);
  p.bin += picture;
  // Padded before the document is built, because the buffer's byteLength is taken from
  // p.bin.size().
  Pad(p.bin, 0);
  p.document = {
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes", {{{"name", "Tri"}, {"mesh", 0}}}},
      {"meshes",
       {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"indices", 2}, {"material", 0}}}}}}},
      {"materials", {{{"name", "Paint"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}}},
      {"textures", {{{"source", 0}}}},
      {"images", {{{"bufferView", 3}, {"mimeType", "image/png"}}}},
      {"accessors",
       {{{"bufferView", 0},
         {"componentType", 5126},
         {"count", 3},
         {"type", "VEC3"},
         {"min", {0, 0, 0}},
         {"max", {1, 1, 0}}},
        {{"bufferView", 1}, {"componentType", 5126}, {"count", 3}, {"type", "VEC2"}},
        {{"bufferView", 2}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}}},
      {"bufferViews",
       {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
        {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 24}},
        {{"buffer", 0}, {"byteOffset", 60}, {"byteLength", 6}},
        {{"buffer", 0}, {"byteOffset", pictureAt}, {"byteLength", picture.size()}}}},
      {"buffers", {{{"byteLength", p.bin.size()}}}},
  };
  return p;
}

std::string Glb(const GlbParts& parts) {
  std::string json = parts.document.dump();
  Pad(json, ' ');
  std::string bin = parts.bin;
  Pad(bin, 0);
  std::string chunks;
  // Chunk lengths are taken after padding, so they include the fill bytes.
  Append(chunks, static_cast<std::uint32_t>(json.size()));
  chunks += "JSON" + json;
  if (!bin.empty()) {
    Append(chunks, static_cast<std::uint32_t>(bin.size()));
    // The explicit length keeps the tag's closing zero byte, which a plain += would drop.
    chunks.append("BIN\0", 4);
    chunks += bin;
  }
  std::string out = "glTF";
  Append(out, std::uint32_t{2});
  // The total counts the header too: 4 bytes each for magic, version and this length make 12.
  Append(out, static_cast<std::uint32_t>(12 + chunks.size()));
  return out + chunks;
}

}  // namespace testsupport
