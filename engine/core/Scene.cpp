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
  auto it = std::find_if(objects_.begin(), objects_.end(), [&](auto& p) { return p.get() == o; });
  if (it == objects_.end()) return nullptr;
  auto out = std::move(*it);
  objects_.erase(it);
  return out;
}

}  // namespace engine
