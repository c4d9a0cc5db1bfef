#pragma once
// The renderer's textures for the engine's pictures. A picture (Texture2D)
// gets one renderer texture, uploaded when first shown and again only when
// its version changes; a stream (a raw image whose picture is replaced as a
// video or GIF plays) gets one texture for the stream, uploaded again when its
// picture or that picture's version changes. A texture goes when its picture
// or stream is gone, or when nothing has shown it for kIdleFrames frames.

#include <engine/core/Component.h>
#include <engine/core/Weak.h>
#include <engine/gfx/Renderer.h>
#include <engine/ui/Texture.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace engine::gfx {

class TextureCache {
 public:
  static constexpr std::uint64_t kIdleFrames = 120;

  explicit TextureCache(Renderer& renderer) : renderer_(renderer) {}
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The texture showing `picture` in this frame; 0 for none or an empty picture.
  TextureId Picture(const std::shared_ptr<Texture2D>& picture);
  // The texture of the stream `owner` shows `picture` on; 0 for none or an empty picture.
  TextureId Stream(const Component& owner, const std::shared_ptr<Texture2D>& picture);
  // After a frame's drawing: lets go of what is gone or idle.
  void EndFrame();

  std::size_t size() const { return pictures_.size() + streams_.size(); }

 private:
  struct Entry {
    TextureId id = 0;
    std::weak_ptr<Texture2D> picture;
    std::uint64_t version = 0;  // the renderer's: counts this entry's uploads
    std::uint64_t pictureVersion = 0;
    std::uint64_t lastUsed = 0;
  };
  struct StreamEntry {
    Weak<const Component> owner;
    Entry entry;
  };
  TextureId Show(Entry& entry, const std::shared_ptr<Texture2D>& picture);

  Renderer& renderer_;
  std::uint64_t frame_ = 1;
  std::unordered_map<const Texture2D*, Entry> pictures_;
  std::unordered_map<const Component*, StreamEntry> streams_;
};

}  // namespace engine::gfx
