#pragma once
// A look at a model without a renderer: its triangles with flat shading and
// a z-buffer, posed at a time of one of its animations, from a few cameras,
// side by side in one PNG. For checking the generated art by eye.

#include <glm/glm.hpp>

#include <string>
#include <vector>

namespace art {

struct PreviewCamera {
  glm::vec3 eye;
  glm::vec3 target;
  float fovDegrees;
};

struct PreviewPose {
  std::string animation;  // empty for the rest pose
  float time = 0.0f;
  float mouthOpen = 0.0f;  // weight of the first morph target
};

bool RenderPreview(const std::string& glb, const PreviewPose& pose, const std::vector<PreviewCamera>& cameras, int size,
                   const std::string& pngPath, std::string* error);

}  // namespace art
