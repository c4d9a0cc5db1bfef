#pragma once
// Ids for the textures a snapshot shows, so a viewer of the snapshot (the
// preview page) can ask for a texture's pixels by id. A texture keeps its id
// while it lives; one made later at the same address gets a new id. Frame
// thread only; a viewer reads the pixels of a texture found here on threads
// of its own, so a texture once shown keeps its pixels (a new picture is a
// new texture).

#include <engine/ui/Texture.h>

#include <memory>
#include <unordered_map>

namespace engine {

class TextureIds {
 public:
  long IdOf(const std::shared_ptr<Texture2D>& texture);  // 0 for none
  std::shared_ptr<Texture2D> Find(long id) const;        // nullptr once it is gone
  std::size_t size() const { return byId_.size(); }

 private:
  void Sweep();  // forgets textures that are gone

  struct Entry {
    long id;
    std::weak_ptr<Texture2D> texture;
  };
  std::unordered_map<const Texture2D*, Entry> byAddress_;
  std::unordered_map<long, std::weak_ptr<Texture2D>> byId_;
  long next_ = 1;
  std::size_t sweepAt_ = 64;
};

}  // namespace engine
