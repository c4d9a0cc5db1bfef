/*
 * Swaps the loaded scenes for one read from a JSON file, at once or in the background. Both routes
 * end in Replace, which builds the new scene beside the old ones and unloads those only after the
 * build has succeeded. A background request waits in pending_: Poll reads its document,
 * ActivateReady uses it up, and the entry is dropped once done_ is set, while the caller's shared
 * pointer keeps the outcome readable.
 */
#include <engine/core/SceneManager.h>

#include <engine/core/Engine.h>

namespace engine {

SceneManager::~SceneManager() = default;

std::string SceneManager::ScenePath(const std::string& name) const {
  return engine_.assetsDir() + "/scenes/" + name + ".json";
}

bool SceneManager::Replace(const SceneDocument& doc, std::string* error) {
  Scene* scene = engine_.AddScene(doc.name);
  SceneBuilder builder(engine_, doc.source);
  if (!builder.Build(doc.objects, scene, nullptr)) {
    *error = builder.error();
    engine_.UnloadScene(scene);
    return false;
  }
  // Gathered before the first unload, so that the walk does not depend on loadedScenes() staying
  // the same during UnloadScene.
  std::vector<Scene*> old;
  for (auto& s : engine_.loadedScenes())
    if (s.get() != scene) old.push_back(s.get());
  for (Scene* s : old) engine_.UnloadScene(s);
  engine_.SetActiveScene(scene);
  builder.Activate();
  return true;
}

bool SceneManager::LoadScene(const std::string& name) {
  std::string error;
  auto doc = ReadSceneDocument(ScenePath(name), &error);
  if (!doc || !Replace(*doc, &error)) {
    engine_.log().Error("Scene '" + name + "' couldn't be loaded: " + error);
    return false;
  }
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName_ = name;
  pending_.push_back(op);
  return op;
}

void SceneManager::Poll() {
  for (auto& op : pending_) {
    // A document already read is only waiting for its activation, so it is not read again.
    if (op->document_ || op->done_) continue;
    // Scene files are small: reading one takes a fraction of a frame, and
    // doing it here keeps the number of frames a load takes the same on
    // every run.
    op->document_ = ReadSceneDocument(ScenePath(op->sceneName_), &op->parseError_);
    if (!op->document_) {
      op->failed_ = true;
      op->done_ = true;
      op->error_ = op->parseError_;
      engine_.log().Error("Scene '" + op->sceneName_ + "' couldn't be loaded: " + op->error_);
    } else {
      op->progress_ = 0.9f;
    }
  }
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](auto& op) { return op->done_; }), pending_.end());
}

void SceneManager::ActivateReady() {
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    // An index and a copied pointer, because activation runs Awake, where a component may call
    // LoadSceneAsync and make pending_ reallocate.
    auto op = pending_[i];
    if (op->done_ || !op->document_ || !op->allowSceneActivation) continue;
    std::string error;
    if (!Replace(*op->document_, &error)) {
      op->failed_ = true;
      op->error_ = error;
      engine_.log().Error("Scene '" + op->sceneName_ + "' couldn't be loaded: " + error);
    } else {
      op->progress_ = 1.0f;
    }
    op->done_ = true;
    op->document_.reset();
    break;  // one activation per frame
  }
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](auto& op) { return op->done_; }), pending_.end());
}

}  // namespace engine
