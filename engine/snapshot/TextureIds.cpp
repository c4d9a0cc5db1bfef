/*
 * Gives each live texture a number and resolves it back through two maps that hold weak
 * references, so neither keeps a texture alive.
 */
#include <engine/snapshot/TextureIds.h>

namespace engine {

long TextureIds::IdOf(const std::shared_ptr<Texture2D>& texture) {
  if (!texture) return 0;
  auto it = byAddress_.find(texture.get());
  // The weak reference tells a live texture from a new one at a freed address.
  if (it != byAddress_.end() && it->second.texture.lock() == texture) return it->second.id;
  // Sweep reaches byId_ only through byAddress_, so once this address is overwritten nothing else
  // would remove the old id.
  if (it != byAddress_.end()) byId_.erase(it->second.id);
  long id = next_++;
  byAddress_[texture.get()] = {id, texture};
  byId_[id] = texture;
  if (byId_.size() >= sweepAt_) Sweep();
  return id;
}

std::shared_ptr<Texture2D> TextureIds::Find(long id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second.lock();
}

void TextureIds::Sweep() {
  for (auto it = byAddress_.begin(); it != byAddress_.end();) {
    if (it->second.texture.expired()) {
      byId_.erase(it->second.id);
      it = byAddress_.erase(it);
    } else {
      ++it;
    }
  }
  // Sweeps grow rarer as the maps grow: with 100 ids left the next one runs at 264.
  sweepAt_ = byId_.size() * 2 + 64;
}

}  // namespace engine
