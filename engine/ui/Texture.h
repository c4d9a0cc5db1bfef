#pragma once
// Pictures held by UI elements. Textures are shared; an element keeps its own
// reference, so a texture lives as long as something shows it.

#include <engine/core/Types.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct Texture2D {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top-down
  std::uint64_t version = 0;       // raise after changing the pixels in place, so a renderer uploads them again
};

struct Sprite {
  std::shared_ptr<Texture2D> texture;
  float x = 0, y = 0, width = 0, height = 0;  // the part of the texture shown
  Vec2 pivot{0.5f, 0.5f};
};

// A sprite of the whole texture with a centred pivot.
inline std::shared_ptr<Sprite> MakeCentredSprite(std::shared_ptr<Texture2D> t) {
  auto s = std::make_shared<Sprite>();
  s->width = static_cast<float>(t ? t->width : 0);
  s->height = static_cast<float>(t ? t->height : 0);
  s->texture = std::move(t);
  return s;
}

}  // namespace engine
