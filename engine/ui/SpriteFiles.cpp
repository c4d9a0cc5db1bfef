/*
 * Walks the images of a tree and gives those that name a picture but have no sprite one made from
 * the file. Images with the same name share one texture within a call. A failed read is logged and
 * leaves its images unchanged, so a later call tries them again.
 */
#include <engine/ui/SpriteFiles.h>

#include <engine/core/Engine.h>
#include <engine/ui/Ui.h>

#include <platform/fs/FileSystem.h>
#include <platform/image/Image.h>

#include <filesystem>
#include <map>
#include <memory>

namespace engine {

namespace {

std::shared_ptr<Texture2D> ReadPicture(Engine& engine, const std::string& base, const std::string& name) {
  namespace fs = std::filesystem;
  // The ".." parts are resolved before the check below: base "pack" with name "../x.png" becomes
  // "x.png". Joining an absolute name would discard the base, hence the separate test for one.
  const std::string path = (fs::path(base) / name).lexically_normal().string();
  // Pictures come with downloaded packages: a name must not reach files outside the package.
  if (fs::path(name).is_absolute() || !platform::fs::IsInside(base, path)) {
    engine.log().Error("The picture '" + name + "' is not a relative path inside '" + base + "'; it is not read.");
    return nullptr;
  }
  // This reason stands when the file yields no bytes; a failed decode can put its own in its
  // place.
  std::string why = "it cannot be opened";
  if (auto bytes = platform::fs::ReadFile(path))
    if (auto picture = platform::DecodeImage(*bytes, &why))
      return std::make_shared<Texture2D>(Texture2D{picture->width, picture->height, std::move(picture->rgba)});
  engine.log().Error("The picture '" + path + "' cannot be read: " + why + ".");
  return nullptr;
}

}  // namespace

int LoadSpriteFiles(Engine& engine, GameObject& root, const std::string& folder) {
  const std::string base = std::filesystem::path(folder).lexically_normal().string();
  // Several images may show one picture; a name that failed is not tried again.
  std::map<std::string, std::shared_ptr<Texture2D>> read;
  int shown = 0;
  for (Image* image : root.GetComponentsInChildren<Image>(true)) {
    if (image->spriteFile.empty() || image->sprite) continue;
    // A new name starts with a null entry, which a failed read leaves null; later images with that
    // name are then skipped without a second error line.
    auto [it, fresh] = read.try_emplace(image->spriteFile);
    if (fresh) it->second = ReadPicture(engine, base, image->spriteFile);
    if (!it->second) continue;
    image->sprite = MakeCentredSprite(it->second);
    ++shown;
  }
  return shown;
}

}  // namespace engine
