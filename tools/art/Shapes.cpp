/*
 * Builds solids as triangle meshes with normals and UVs, each from grids of vertices stitched into
 * quads of two triangles. RoundedBox lays six separate face grids, Ellipsoid one grid of latitude
 * and longitude, and Loft one grid around and along its rings, with optional flat ends; Cylinder
 * is a Loft of two equal rings. The quads are indexed in one fixed order whichever way a face
 * looks, so the winding is left to OrientTriangles at the end of each builder.
 */
#include <tools/art/Shapes.h>

#include <algorithm>
#include <cmath>

namespace art {

namespace {
constexpr float kPi = 3.14159265358979f;

// Coordinates across one face: the rounded band, the flat middle, the band.
std::vector<float> FaceCoordinates(float half, float radius, int band) {
  // Steps by tan so that the bands turn through equal angles once RoundedBox projects them: with
  // band 3 the offsets are radius times 0, 0.27, 0.58 and 1, for 0, 15, 30 and 45 degrees. The
  // neighbouring face covers the other 45. A positive radius needs a band of at least 1, as band
  // divides.
  if (radius <= 0.0f) return {-half, half};
  const float flat = half - radius;
  std::vector<float> values;
  for (int i = band; i >= 0; --i) values.push_back(-flat - radius * std::tan(kPi / 4 * i / band));
  for (int i = 0; i <= band; ++i) values.push_back(flat + radius * std::tan(kPi / 4 * i / band));
  return values;
}

// pow gives NaN for a negative base with a fractional exponent, so the sign is taken off and put
// back.
float SignedPow(float v, float e) { return std::copysign(std::pow(std::fabs(v), e), v); }
}  // namespace

Mesh RoundedBox(glm::vec3 half, float radius, int bandSegments) {
  // A radius above the smallest half extent would make flat negative and turn the clamp range
  // below inside out.
  radius = std::min({radius, half.x, half.y, half.z});
  const glm::vec3 flat = half - glm::vec3(radius);
  Mesh mesh;
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
      const auto us = FaceCoordinates(half[ua], radius, bandSegments);
      const auto vs = FaceCoordinates(half[va], radius, bandSegments);
      const auto base = static_cast<std::uint32_t>(mesh.VertexCount());
      for (float v : vs) {
        for (float u : us) {
          glm::vec3 p(0);
          p[axis] = side * half[axis];
          p[ua] = u;
          p[va] = v;
          // q is the nearest point of the inner box, and the surface lies at radius from it along
          // d. On the flat middle d runs straight along the axis, so the vertex stays put; in the
          // bands it is pulled in onto the rounding.
          const glm::vec3 q = glm::clamp(p, -flat, flat);
          const glm::vec3 d = p - q;
          glm::vec3 normal(0), position = p;
          normal[axis] = side;
          if (radius > 0.0f && glm::length(d) > 1e-7f) {
            normal = glm::normalize(d);
            position = q + normal * radius;
          }
          mesh.AddVertex(position, normal, {(u / half[ua] + 1) / 2, 1 - (v / half[va] + 1) / 2});
        }
      }
      const auto nu = static_cast<std::uint32_t>(us.size());
      for (std::uint32_t j = 0; j + 1 < vs.size(); ++j) {
        for (std::uint32_t i = 0; i + 1 < nu; ++i) {
          const std::uint32_t a = base + j * nu + i;
          mesh.AddTriangle(a, a + 1, a + nu + 1);
          mesh.AddTriangle(a, a + nu + 1, a + nu);
        }
      }
    }
  }
  mesh.OrientTriangles();
  return mesh;
}

Mesh Ellipsoid(glm::vec3 radii, int segments, int rings) {
  Mesh mesh;
  for (int r = 0; r <= rings; ++r) {
    const float lat = kPi * r / rings - kPi / 2;
    for (int s = 0; s <= segments; ++s) {
      const float lon = 2 * kPi * s / segments;
      const glm::vec3 unit(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
      const glm::vec3 p = unit * radii;
      // The normal is the gradient of the ellipsoid's equation, since the direction from the
      // centre is right only when the radii are equal. It is not of unit length here.
      mesh.AddVertex(p, p / (radii * radii), {float(s) / segments, 1 - float(r) / rings});
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (std::uint32_t r = 0; r < static_cast<std::uint32_t>(rings); ++r) {
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      const std::uint32_t a = r * row + s;
      // At a pole the whole row of vertices coincides, so the triangle with an edge there has no
      // area and is left out: 12 segments and 8 rings give 12 * 14 = 168 triangles.
      if (r > 0) mesh.AddTriangle(a, a + 1, a + row + 1);
      if (r + 1 < static_cast<std::uint32_t>(rings)) mesh.AddTriangle(a, a + row + 1, a + row);
    }
  }
  mesh.OrientTriangles();
  return mesh;
}

Mesh Loft(const std::vector<Ring>& rings, int segments, float exponent, bool capStart, bool capEnd) {
  Mesh mesh;
  const int n = static_cast<int>(rings.size());
  auto point = [&](int i, int j) {
    // Clamping i gives one-sided differences at the first and last ring. Wrapping j makes -1 the
    // last segment and segments the same angle as 0, so the seam's two columns match in position
    // and normal.
    i = std::clamp(i, 0, n - 1);
    const float a = 2 * kPi * (((j % segments) + segments) % segments) / segments;
    const Ring& ring = rings[i];
    return ring.center +
           glm::vec3(ring.rx * SignedPow(std::sin(a), 2 / exponent), 0, ring.rz * SignedPow(std::cos(a), 2 / exponent));
  };
  float length = 0;
  std::vector<float> along{0};
  for (int i = 1; i < n; ++i) along.push_back(length += glm::length(rings[i].center - rings[i - 1].center));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= segments; ++j) {
      const glm::vec3 p = point(i, j);
      glm::vec3 normal;
      if (rings[i].rx < 1e-5f && rings[i].rz < 1e-5f) {
        // A ring of no size has no tangent around it, so the normal points away from the
        // neighbouring ring. Reading rings[1] needs at least two rings.
        normal = i == 0 ? rings[0].center - rings[1].center : rings[i].center - rings[i - 1].center;
      } else {
        const glm::vec3 du = point(i, j + 1) - point(i, j - 1);
        const glm::vec3 dv = point(i + 1, j) - point(i - 1, j);
        normal = glm::cross(du, dv);
        if (glm::dot(normal, p - rings[i].center) < 0) normal = -normal;
      }
      mesh.AddVertex(p, normal, {float(j) / segments, length > 0 ? 1 - along[i] / length : 0});
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (std::uint32_t i = 0; i + 1 < static_cast<std::uint32_t>(n); ++i) {
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) {
      const std::uint32_t a = i * row + j;
      mesh.AddTriangle(a, a + 1, a + row + 1);
      mesh.AddTriangle(a, a + row + 1, a + row);
    }
  }
  auto cap = [&](int i, float direction) {
    const glm::vec3 normal(0, direction, 0);
    // The cap gets its own rim vertices, because those of the side carry outward normals and
    // sharing them would shade the edge as if it were round.
    const auto centre = mesh.AddVertex(rings[i].center, normal, {0.5f, 0.5f});
    const auto first = static_cast<std::uint32_t>(mesh.VertexCount());
    for (int j = 0; j < segments; ++j) {
      const glm::vec3 p = point(i, j);
      const glm::vec3 d = p - rings[i].center;
      mesh.AddVertex(
          p, normal,
          {0.5f + 0.5f * d.x / std::max(rings[i].rx, 1e-5f), 0.5f + 0.5f * d.z / std::max(rings[i].rz, 1e-5f)});
    }
    for (int j = 0; j < segments; ++j) mesh.AddTriangle(centre, first + j, first + (j + 1) % segments);
  };
  if (capStart) cap(0, rings.front().center.y < rings.back().center.y ? -1.0f : 1.0f);
  if (capEnd) cap(n - 1, rings.front().center.y < rings.back().center.y ? 1.0f : -1.0f);
  // Degenerate triangles at closed ends are dropped.
  std::vector<std::uint32_t> kept;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const glm::vec3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                    c = mesh.positions[mesh.indices[t + 2]];
    if (glm::length(glm::cross(b - a, c - a)) > 1e-10f)
      kept.insert(kept.end(), mesh.indices.begin() + t, mesh.indices.begin() + t + 3);
  }
  mesh.indices = std::move(kept);
  mesh.OrientTriangles();
  return mesh;
}

Mesh Cylinder(float radius, float height, int segments) {
  return Loft({{{0, 0, 0}, radius, radius}, {{0, height, 0}, radius, radius}}, segments, 2.0f, true, true);
}

}  // namespace art
