/*
 * Gives a scene its ownership of objects: Adopt appends one, Release hands one back without
 * destroying it.
 */
#include <engine/core/Scene.h>

#include <engine/core/GameObject.h>

#include <algorithm>

namespace engine {

Scene::~Scene() = default;

std::vector<GameObject*> Scene::RootObjects() const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (!o->transform().parent() && !o->IsDestroyed()) out.push_back(o.get());
  return out;
}

GameObject* Scene::Adopt(std::unique_ptr<GameObject> o) {
  objects_.push_back(std::move(o));
  return objects_.back().get();
}

std::unique_ptr<GameObject> Scene::Release(GameObject* o) {
  // The newest objects go first most often; they are at the back.
  auto it = std::find_if(objects_.rbegin(), objects_.rend(), [&](auto& p) { return p.get() == o; });
  if (it == objects_.rend()) return nullptr;
  auto out = std::move(*it);
  // std::next(it).base() is the forward iterator to the element that it names; erasing the emptied
  // slot there keeps the others in order.
  objects_.erase(std::next(it).base());
  return out;
}

}  // namespace engine
