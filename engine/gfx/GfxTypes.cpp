/*
 * Builds a turn of the plane about a point and the matrices of the two kinds of camera. In both
 * cameras the view is the inverse of the camera's placement.
 */
#include <engine/gfx/GfxTypes.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace engine::gfx {

Transform2D Transform2D::Rotation(float degrees, Vec2 pivot) {
  const float r = glm::radians(degrees);
  const float c = std::cos(r), s = std::sin(r);
  // Read from the right: the pivot goes to the origin, the turn happens there, the pivot goes
  // back. By 90 degrees about (1, 0), (2, 0) lands on (1, 1).
  return Translation(pivot) * Transform2D{c, s, -s, c, 0, 0} * Translation(-pivot);
}

namespace {
Mat4 ViewOf(Vec3 position, Quat rotation) {
  // A quaternion off unit length would otherwise bring a scale into the view.
  return glm::inverse(glm::translate(Mat4(1), position) * glm::mat4_cast(glm::normalize(rotation)));
}
}  // namespace

Camera3D Camera3D::Perspective(Vec3 position, Quat rotation, float fovYDegrees, float aspect, float nearPlane,
                               float farPlane) {
  return {ViewOf(position, rotation), glm::perspectiveLH_NO(glm::radians(fovYDegrees), aspect, nearPlane, farPlane),
          position};
}

Camera3D Camera3D::Orthographic(Vec3 position, Quat rotation, float halfHeight, float aspect, float nearPlane,
                                float farPlane) {
  const float halfWidth = halfHeight * aspect;
  return {ViewOf(position, rotation),
          glm::orthoLH_NO(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane), position};
}

}  // namespace engine::gfx
