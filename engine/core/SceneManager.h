#pragma once
// Scenes by name from <assets>/scenes/<name>.json. A background load reads the
// file in the next frame's I/O step; its progress then stands at 0.9 and waits
// there until activation is allowed. The new scene then replaces the loaded
// ones at the end of that frame: their objects, invocations and routines end.

#include <engine/core/SceneFormat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Engine;

class AsyncOperation {
 public:
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  bool allowSceneActivation = true;

 private:
  friend class SceneManager;
  std::string sceneName_;
  float progress_ = 0;
  bool done_ = false;
  bool failed_ = false;
  std::string error_;
  std::optional<SceneDocument> document_;
  std::string parseError_;
};

class SceneManager {
 public:
  explicit SceneManager(Engine& engine) : engine_(engine) {}
  ~SceneManager();

  // Replaces every loaded scene with this one now; false with an error logged
  // when the file is missing or bad (the old scenes then stay).
  bool LoadScene(const std::string& name);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);

  std::string ScenePath(const std::string& name) const;

  // Engine steps.
  void Poll();           // step 1: finished background reads
  void ActivateReady();  // step 11: allowed, ready loads replace the scenes

 private:
  bool Replace(const SceneDocument& doc, std::string* error);
  Engine& engine_;
  std::vector<std::shared_ptr<AsyncOperation>> pending_;
};

}  // namespace engine
