/*
 * Finds a model's nodes and animations by name and evaluates an animation channel at a given time.
 * The lookups scan in order and return the first match. Sample holds the first or last key outside
 * the key range and otherwise blends the two keys around the time.
 */
#include <engine/model/Model.h>

#include <algorithm>

namespace engine {

int Model::FindNode(std::string_view name) const {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == name) return static_cast<int>(i);
  return -1;
}

// The pointer refers into animations and is good only while that container is unchanged.
const ModelAnimation* Model::FindAnimation(std::string_view name) const {
  for (const ModelAnimation& a : animations)
    if (a.name == name) return &a;
  return nullptr;
}

void ModelChannel::Sample(double seconds, float* out) const {
  const std::size_t w = static_cast<std::size_t>(width);
  const bool cubic = interpolation == Interpolation::CubicSpline;
  const std::size_t keyStride = cubic ? 3 * w : w;
  // A cubic key holds in-tangent, value and out-tangent. With width 3, key 2 starts at index 18
  // and its value at 21.
  const std::size_t valueOffset = cubic ? w : 0;  // past the in-tangent
  auto value = [&](std::size_t key) { return values.data() + key * keyStride + valueOffset; };
  if (times.empty()) {
    std::fill(out, out + w, 0.0f);
    return;
  }
  if (seconds <= times.front() || times.size() == 1) {
    std::copy(value(0), value(0) + w, out);
    return;
  }
  if (seconds >= times.back()) {
    std::copy(value(times.size() - 1), value(times.size() - 1) + w, out);
    return;
  }
  // The returns above leave only times strictly between the first and last key, so k + 1 exists.
  // For times 0, 1, 3 and 1.5 seconds, k is 1 and u is 0.25.
  const std::size_t k =
      static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), seconds) - times.begin()) - 1;
  const double span = times[k + 1] - times[k];
  const float u = span > 0 ? static_cast<float>((seconds - times[k]) / span) : 0.0f;
  const float* a = value(k);
  const float* b = value(k + 1);
  const bool rotation = path == Path::Rotation;
  if (interpolation == Interpolation::Step) {
    std::copy(a, a + w, out);
    return;
  }
  if (cubic) {
    const float* outTangent = values.data() + k * keyStride + 2 * w;
    const float* inTangent = values.data() + (k + 1) * keyStride;
    const float t2 = u * u, t3 = t2 * u, d = static_cast<float>(span);
    for (std::size_t c = 0; c < w; ++c)
      out[c] = (2 * t3 - 3 * t2 + 1) * a[c] + (t3 - 2 * t2 + u) * d * outTangent[c] + (-2 * t3 + 3 * t2) * b[c] +
               (t3 - t2) * d * inTangent[c];
  } else if (rotation) {
    // Keys store x, y, z, w, but Quat takes w first.
    Quat q = Slerp(Quat(a[3], a[0], a[1], a[2]), Quat(b[3], b[0], b[1], b[2]), u);
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
    return;
  } else {
    for (std::size_t c = 0; c < w; ++c) out[c] = a[c] + (b[c] - a[c]) * u;
  }
  if (rotation) {
    // Only cubic rotations get here; blending each component separately does not keep unit length.
    Quat q = Normalize(Quat(out[3], out[0], out[1], out[2]));
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
  }
}

}  // namespace engine
