#pragma once
// The picture fetch that the overlay widgets share: one GET of a picture
// location, a centred sprite of the whole picture for an image element, and
// unused assets freed afterwards. It carries no token header, since picture
// locations may be on other hosts than the backend. A failed download is
// silent: the caller's element simply gets no picture. A picture that the
// studio's picture budget cannot take is refused with an error line.

#include <engine/core/Routine.h>
#include <engine/ui/Texture.h>

#include <functional>
#include <memory>
#include <string>

namespace engine {
class Engine;
class Image;
}  // namespace engine

namespace runtime {

// Pictures larger than this on either side are refused as failed downloads;
// the size is read from the header before any pixel is decoded.
inline constexpr int kMaxPictureSide = 4096;

// Run it as a routine of the component that shows the picture, so it ends
// (and its request is aborted) with that component. `show` gets the sprite
// once the picture has arrived; it is not called on any failure. An empty
// location makes no request. `done`, when given, is called once the fetch is
// over in any way (shown, failed or stopped), so a routine can wait for it.
engine::Routine FetchPicture(engine::Engine& engine, std::string url,
                             std::function<void(std::shared_ptr<engine::Sprite>)> show,
                             std::function<void()> done = {});

// Gives `image` the sprite and keeps the element at `size` (layout units),
// so the picture is stretched to it. Returns the element's width.
float ShowPicture(engine::Image& image, std::shared_ptr<engine::Sprite> sprite, engine::Vec2 size);

}  // namespace runtime
