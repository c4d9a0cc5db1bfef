/*
 * Turns a referenced model into live child objects. Waking resolves the path, loads the model and
 * builds in three passes: objects for the nodes below the roots, then mesh components, then clips
 * for the nearest animator. The order matters, since skins find their joint objects by node index
 * and clips copy the finished object and mesh tables. Destruction takes the clips back out of the
 * animator.
 */
#include <engine/model/ModelInstance.h>

#include <engine/core/Engine.h>
#include <engine/model/ModelClip.h>
#include <engine/model/ModelMesh.h>
#include <engine/model/ModelSystem.h>
#include <engine/snapshot/SnapshotWriter.h>

#include <platform/fs/FileSystem.h>

#include <deque>
#include <filesystem>

namespace engine {

std::string ModelInstance::ResolvedPath() const {
  namespace fs = std::filesystem;
  // Awake resolves the path once, so a base folder set after waking no longer changes what is
  // built.
  const fs::path folder = baseFolder_.empty() ? fs::path(engine().assetsDir()) / "scenes" : fs::path(baseFolder_);
  const fs::path reference(model);
  if (reference.is_absolute()) return "";
  // Normalising folds ".." away before the test: in folder /a/b, "x/../c.glb" becomes /a/b/c.glb,
  // while "../c.glb" becomes /a/c.glb, outside the folder.
  const std::string path = (folder / reference).lexically_normal().string();
  // Templates come with downloaded packages: their references must not reach
  // files outside the package.
  return platform::fs::IsInside(folder.lexically_normal().string(), path) ? path : "";
}

void ModelInstance::Awake() {
  if (model.empty()) return;
  const std::string path = ResolvedPath();
  if (path.empty()) {
    LogError("The model '" + model + "' of '" + gameObject().name() +
             "' is not a relative path inside the folder of the file that places it; it is not read.");
    return;
  }
  loaded_ = engine().System<ModelSystem>().Load(path);
  if (loaded_) Build();
}

void ModelInstance::Build() {
  const Model& m = *loaded_;
  // One slot per node, whether or not the scene reaches it. Slots of unreached nodes stay null,
  // which the passes below and NodeObject allow for.
  objects_.assign(m.nodes.size(), Weak<GameObject>());
  std::vector<Weak<ModelMesh>> meshes(m.nodes.size());
  // Breadth first, so that a deep node chain needs no deep recursion.
  std::deque<std::pair<int, Transform*>> queue;
  for (int root : m.roots) queue.emplace_back(root, &transform());
  while (!queue.empty()) {
    auto [index, parent] = queue.front();
    queue.pop_front();
    const ModelNode& node = m.nodes[static_cast<std::size_t>(index)];
    GameObject* o = engine().CreateObject(node.name, parent);
    o->SetLayer(gameObject().layer());
    o->transform().SetLocalPosition(node.translation);
    o->transform().SetLocalRotation(node.rotation);
    o->transform().SetLocalScale(node.scale);
    objects_[static_cast<std::size_t>(index)] = o;
    for (int child : node.children) queue.emplace_back(child, &o->transform());
  }
  // Runs only once the objects exist, because a skin's joints may come later in the node list than
  // the mesh that uses them.
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    const ModelNode& node = m.nodes[i];
    GameObject* o = objects_[i].get();
    if (node.mesh < 0 || !o) continue;
    std::vector<Weak<GameObject>> joints;
    if (node.skin >= 0)
      for (int j : m.skins[static_cast<std::size_t>(node.skin)].joints)
        joints.push_back(objects_[static_cast<std::size_t>(j)]);
    auto* mesh = o->AddComponent<ModelMesh>();
    if (!mesh) continue;
    mesh->Attach(loaded_, static_cast<int>(i), std::move(joints));
    meshes[i] = mesh;
  }
  if (m.animations.empty()) return;
  Animator* animator = nullptr;
  // The search starts at this object, so an animator here wins over one on an ancestor.
  for (Transform* t = &transform(); t && !animator; t = t->parent())
    animator = t->gameObject().GetComponent<Animator>();
  if (!animator) return;
  animator_ = animator;
  for (const ModelAnimation& a : m.animations) {
    auto clip = std::make_shared<ModelClip>(loaded_, a, objects_, meshes);
    animator->SetClip(a.name, clip);
    clips_.push_back(std::move(clip));
  }
}

void ModelInstance::OnDestroy() {
  Animator* animator = animator_.get();
  if (!animator) return;
  for (auto& clip : clips_) {
    const std::string& name = clip->animation().name;
    // The name may meanwhile stand for a clip set by someone else, for instance a second instance
    // with an animation of the same name. Only a clip that is still this instance's own is
    // removed.
    if (animator->clip(name) == clip.get()) animator->SetClip(name, nullptr);
  }
  clips_.clear();
}

GameObject* ModelInstance::NodeObject(int node) const {
  if (node < 0 || static_cast<std::size_t>(node) >= objects_.size()) return nullptr;
  return objects_[static_cast<std::size_t>(node)].get();
}

GameObject* ModelInstance::NodeObject(std::string_view name) const {
  // FindNode gives -1 for an unknown name, which the overload by index turns into nullptr.
  return loaded_ ? NodeObject(loaded_->FindNode(name)) : nullptr;
}

void ModelInstance::WriteSnapshot(SnapshotWriter& w) const {
  w.Field("model", model);
  w.Field("loaded", loaded_ != nullptr);
  if (!loaded_) return;
  w.Field("nodes", static_cast<unsigned long>(loaded_->nodes.size()));
  w.BeginArray("animations");
  for (const ModelAnimation& a : loaded_->animations) {
    w.BeginObject();
    w.Field("name", a.name);
    w.Field("length", a.length);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace engine
