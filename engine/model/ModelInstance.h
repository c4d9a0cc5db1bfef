#pragma once
// Places a glTF model under its object (scene type "Model"):
//   {"type": "Model", "model": "presenter.glb"}
// On waking, the model's node tree becomes child objects named after the
// nodes, on the object's layer; mesh nodes get a ModelMesh. The model's
// animations become clips of the nearest Animator (on this object or an
// ancestor), one per state of the animation's name (added when missing).
//
// "model" is a path relative to the folder of the file that places it: the
// bundle's folder for a bundle's template, <assets>/scenes for a scene file.
// It must stay inside that folder. A model that does not read leaves one
// error line naming it and nothing below the object; the rest loads.

#include <engine/anim/Animator.h>
#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/Weak.h>
#include <engine/model/Model.h>
#include <engine/snapshot/SnapshotSource.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {

class ModelClip;

class ModelInstance : public Component, public SnapshotSource {
  VSTUDIO_COMPONENT_AS(ModelInstance, "Model")
 public:
  void Fields(FieldVisitor& f) override { f("model", model); }
  void Awake() override;
  void OnDestroy() override;

  // Where a relative "model" starts from (set for bundle templates before they wake).
  void SetBaseFolder(std::string folder) { baseFolder_ = std::move(folder); }
  std::string ResolvedPath() const;  // "" when the reference leaves its folder

  const std::shared_ptr<const Model>& loaded() const { return loaded_; }  // null until read, or when it did not read
  // The object made from a node, by node index or name; nullptr when none.
  GameObject* NodeObject(int node) const;
  GameObject* NodeObject(std::string_view name) const;

  const char* SnapshotGroup() const override { return "models"; }
  void WriteSnapshot(SnapshotWriter& w) const override;

  std::string model;

 private:
  void Build();

  std::string baseFolder_;
  std::shared_ptr<const Model> loaded_;
  std::vector<Weak<GameObject>> objects_;  // by node
  Weak<Animator> animator_;
  std::vector<std::shared_ptr<ModelClip>> clips_;  // bound to animator_ by animation name
};

}  // namespace engine
