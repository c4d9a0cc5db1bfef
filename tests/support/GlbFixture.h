#pragma once
// Small glTF models made on the spot: a document and its binary chunk, to
// be changed by a test and written out as a .glb.

#include <nlohmann/json.hpp>

#include <string>

namespace testsupport {

struct GlbParts {
  nlohmann::json document;
  std::string bin;  // the binary chunk, buffer 0
};

// One triangle on node "Tri" with positions, texture coordinates, indices
// and a material whose texture is a 1 x 1 PNG kept in the binary chunk.
GlbParts TexturedTriangle();

// The .glb file: header, JSON chunk, binary chunk (each padded to 4 bytes).
std::string Glb(const GlbParts& parts);

}  // namespace testsupport
