#pragma once
// The engine's models: each file read once while something holds it, and the
// folder that relative model references of a bundle's templates start from.
// An engine service and frame system.

#include <engine/core/Engine.h>
#include <engine/model/Model.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

class ModelSystem : public FrameSystem {
 public:
  explicit ModelSystem(Engine& engine) : engine_(engine) {}

  static void Install(Engine& engine);

  // The model in that file, shared while held; nullptr with one error line
  // naming the file when it does not read.
  std::shared_ptr<const Model> Load(const std::string& path);

  // Model references in an instance of a bundle's template resolve from the
  // bundle file's folder.
  void Instantiated(GameObject& instance, const Prefab& from) override;

 private:
  Engine& engine_;
  std::map<std::string, std::weak_ptr<const Model>> cache_;
  // Template sources: whether each names a file, and the folder it is in.
  // Asked on every instance; read again once another bundle has been read.
  struct Source {
    bool file = false;
    std::string folder;
  };
  std::unordered_map<std::string, Source> sources_;
  std::uint64_t sourcesAtRead_ = 0;
};

}  // namespace engine
