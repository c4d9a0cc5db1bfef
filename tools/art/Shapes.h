#pragma once
// The solids the models are built from, centred on the origin unless said
// otherwise, with smooth normals where the surface is round and UVs.

#include <tools/art/Mesh.h>

#include <vector>

namespace art {

// A box of half extents `half` whose edges are rounded with radius `radius`
// (0 for sharp edges).
Mesh RoundedBox(glm::vec3 half, float radius, int bandSegments = 3);

Mesh Ellipsoid(glm::vec3 radii, int segments = 24, int rings = 16);

// One cross-section of a loft: a superellipse in the plane y = center.y.
struct Ring {
  glm::vec3 center;
  float rx;
  float rz;
};

// A surface through the rings, in order of y. `exponent` 2 gives ellipses,
// larger values squarer sections. A ring of zero radius closes the end
// smoothly; `capStart` and `capEnd` close the ends with flat discs instead.
Mesh Loft(const std::vector<Ring>& rings, int segments, float exponent = 2.0f, bool capStart = false,
          bool capEnd = false);

// An upright cylinder standing on the origin.
Mesh Cylinder(float radius, float height, int segments = 24);

}  // namespace art
