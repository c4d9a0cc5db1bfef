#pragma once
// The one JSON format of scene files and of the templates inside resource
// bundles. An object node:
//   {"name": "Canvas", "tag": "Untagged", "layer": "UI" | 5, "active": true,
//    "position": [x,y,z], "rotation": [ex,ey,ez], "scale": [x,y,z],   (local)
//    "rect": {"anchorMin": [x,y], "anchorMax": [x,y], "pivot": [x,y],
//             "sizeDelta": [w,h], "anchoredPosition": [x,y]},         (UI elements)
//    "components": [{"type": "LoadScene", "enabled": true, <settings>...}],
//    "children": [<object node>...]}
// A scene file: {"name": "Loading", "objects": [<object node>...]}.
// References in settings are slash paths from the file's root objects
// ("Canvas/Loadslider"); they are resolved after the whole tree exists.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;
class Scene;
class Transform;

// A template: one object tree, ready to be instantiated any number of times.
struct Prefab {
  std::string name;
  nlohmann::json node;
  std::string source;  // where it came from, for messages
  // For a template cut from a larger file: the path of its parent there
  // ("Templates"), so that references written from the file's roots
  // ("Templates/Wall/Sprite") still resolve within the template.
  std::string basePath = {};
};

// A template held by a component setting: an object node written inline, or
// a reference to an object of the same file (an inactive one, typically),
// whose description is cloned; or a template of a resource bundle. Copies
// share the template. Empty when the setting is absent or null.
class Template {
 public:
  Template() = default;
  explicit Template(std::shared_ptr<const Prefab> prefab) : prefab_(std::move(prefab)) {}

  explicit operator bool() const { return prefab_ != nullptr; }
  const Prefab* prefab() const { return prefab_.get(); }
  const std::string& name() const;  // "" when empty

 private:
  std::shared_ptr<const Prefab> prefab_;
};

struct SceneDocument {
  std::string name;
  nlohmann::json objects = nlohmann::json::array();
  std::string source;
};

// Reads a scene file; on failure nullopt and a message naming the file.
std::optional<SceneDocument> ReadSceneDocument(const std::string& path, std::string* error);
std::optional<SceneDocument> ParseSceneDocument(std::string_view text, const std::string& source, std::string* error);

class SceneBuilder {
 public:
  SceneBuilder(Engine& engine, std::string source, std::string basePath = {})
      : engine_(engine), source_(std::move(source)), basePath_(std::move(basePath)) {}

  // Builds object nodes under `parent` (or as roots of `scene`). The objects
  // are not awake yet. False on the first error (see error()); what was built
  // is destroyed at once.
  bool Build(const nlohmann::json& nodes, Scene* scene, Transform* parent);
  // The same for one object node (a template's), without copying it into a list.
  bool BuildOne(const nlohmann::json& node, Scene* scene, Transform* parent);
  // Runs Awake and OnEnable for what was built, in creation order.
  void Activate();

  const std::vector<GameObject*>& Roots() const { return roots_; }
  const std::string& error() const { return error_; }

  struct Pending;  // a reference waiting for the tree

 private:
  GameObject* BuildNode(const nlohmann::json& node, Scene* scene, Transform* parent, const std::string& path);
  bool Finish();
  bool ResolveReferences();
  void Discard();
  bool Fail(std::string message);

  Engine& engine_;
  std::string source_;
  std::string basePath_;  // see Prefab::basePath
  std::string error_;
  std::vector<GameObject*> roots_;
  std::vector<GameObject*> built_;  // creation order
  struct Origin {
    const GameObject* object;
    const nlohmann::json* node;  // valid while Build runs
    std::string path;
  };
  std::vector<Origin> origins_;  // for template references
  std::vector<std::shared_ptr<Pending>> pending_;
};

}  // namespace engine
