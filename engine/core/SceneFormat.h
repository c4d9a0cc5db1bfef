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
  SceneBuilder(Engine& engine, std::string source) : engine_(engine), source_(std::move(source)) {}

  // Builds object nodes under `parent` (or as roots of `scene`). The objects
  // are not awake yet. False on the first error (see error()); what was built
  // is destroyed at once.
  bool Build(const nlohmann::json& nodes, Scene* scene, Transform* parent);
  // Runs Awake and OnEnable for what was built, in creation order.
  void Activate();

  const std::vector<GameObject*>& Roots() const { return roots_; }
  const std::string& error() const { return error_; }

  struct Pending;  // a reference waiting for the tree

 private:
  GameObject* BuildNode(const nlohmann::json& node, Scene* scene, Transform* parent, const std::string& path);
  bool ResolveReferences();
  void Discard();
  bool Fail(std::string message);

  Engine& engine_;
  std::string source_;
  std::string error_;
  std::vector<GameObject*> roots_;
  std::vector<GameObject*> built_;  // creation order
  std::vector<std::shared_ptr<Pending>> pending_;
};

}  // namespace engine
