/*
 * Maps pictures and streams to renderer textures. Picture and Stream find or make an entry and
 * pass it to Show, which stamps it with the current frame and raises the entry's version when the
 * content differs. EndFrame has to run once after each frame's drawing, since idle time is
 * measured in its count.
 */
#include <engine/gfx/TextureCache.h>

namespace engine::gfx {

namespace {
bool Drawable(const std::shared_ptr<Texture2D>& p) {
  return p && p->width > 0 && p->height > 0 &&
         p->rgba.size() >= static_cast<std::size_t>(p->width) * static_cast<std::size_t>(p->height) * 4;
}
}  // namespace

TextureCache::~TextureCache() {
  for (auto& [key, e] : pictures_) renderer_.ReleaseTexture(e.id);
  for (auto& [key, s] : streams_) renderer_.ReleaseTexture(s.entry.id);
}

TextureId TextureCache::Show(Entry& e, const std::shared_ptr<Texture2D>& picture) {
  if (!e.id) e.id = renderer_.CreateTexture();
  if (!e.id) return 0;
  e.lastUsed = frame_;
  // lock() gives null once a picture is gone, so a new picture at a reused address counts as a
  // change.
  if (e.picture.lock() != picture || e.pictureVersion != picture->version || e.version == 0) {
    e.picture = picture;
    e.pictureVersion = picture->version;
    ++e.version;
  }
  renderer_.UpdateTexture(e.id, e.version, {picture->width, picture->height, 0, picture->rgba.data()});
  return e.id;
}

TextureId TextureCache::Picture(const std::shared_ptr<Texture2D>& picture) {
  if (!Drawable(picture)) return 0;
  return Show(pictures_[picture.get()], picture);
}

TextureId TextureCache::Stream(const Component& owner, const std::shared_ptr<Texture2D>& picture) {
  if (!Drawable(picture)) return 0;
  StreamEntry& s = streams_[&owner];
  if (s.owner.get() != &owner) {
    // A new stream, or another component at the address of one that went.
    s.owner = &owner;
    // Forgetting the picture makes Show raise the version even for the very picture the former
    // owner showed.
    s.entry.picture.reset();
  }
  return Show(s.entry, picture);
}

void TextureCache::EndFrame() {
  // An entry last shown in frame 10 goes at the end of frame 130.
  auto stale = [&](const Entry& e) { return e.picture.expired() || frame_ - e.lastUsed >= kIdleFrames; };
  for (auto it = pictures_.begin(); it != pictures_.end();)
    if (stale(it->second)) {
      renderer_.ReleaseTexture(it->second.id);
      it = pictures_.erase(it);
    } else {
      ++it;
    }
  // Streams go by their owner and not by their picture, so one that is between two pictures keeps
  // its texture.
  for (auto it = streams_.begin(); it != streams_.end();)
    if (!it->second.owner.get() || frame_ - it->second.entry.lastUsed >= kIdleFrames) {
      renderer_.ReleaseTexture(it->second.entry.id);
      it = streams_.erase(it);
    } else {
      ++it;
    }
  ++frame_;
}

}  // namespace engine::gfx
