#pragma once
// The picture on the studio set's big screen: the channel's backdrop, a
// globe over a gradient of the set's colours with a headline band and a
// ticker at the bottom, drawn with cairo as PNG bytes. Its left side carries
// the headline, so a mirrored screen shows at a glance.

#include <glm/vec3.hpp>

#include <optional>
#include <string>

namespace art {

struct ScreenColours {
  glm::vec3 deep;    // top of the gradient
  glm::vec3 bright;  // its bottom and the globe's glow
  glm::vec3 accent;  // the headline band and the ticker
};

std::optional<std::string> ScreenPicturePng(const ScreenColours& colours, int width, int height, std::string* error);

}  // namespace art
