/*
 * Declares the owner of a scene's objects; adding and removing them is private, left to the friend
 * classes named below.
 */
#pragma once
// A loaded scene: the objects that belong to it, in creation order.

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;

class Scene {
 public:
  Scene(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  std::vector<GameObject*> RootObjects() const;
  const std::vector<std::unique_ptr<GameObject>>& Objects() const { return objects_; }

 private:
  friend class Engine;
  friend class GameObject;
  friend class SceneBuilder;
  GameObject* Adopt(std::unique_ptr<GameObject> o);
  // Passes ownership to the caller, so dropping the result destroys the object; null when o is not
  // in this scene.
  std::unique_ptr<GameObject> Release(GameObject* o);

  Engine* engine_;
  std::string name_;
  std::vector<std::unique_ptr<GameObject>> objects_;
};

}  // namespace engine
