#pragma once
// An engine with its log captured and a fresh assets folder, for tests.

#include <engine/core/Engine.h>
#include <engine/core/TestDriver.h>
#include <platform/log/Logger.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

class EngineHarness {
 public:
  explicit EngineHarness(std::string assetsDir = {}, double frameSeconds = 0.1);
  ~EngineHarness();

  engine::Engine& engine() { return *engine_; }
  engine::TestDriver& driver() { return driver_; }
  platform::CaptureSink& log() { return *capture_; }
  const std::string& assetsDir() const { return assetsDir_; }
  // Writes <assets>/scenes/<name>.json.
  void WriteScene(const std::string& name, const std::string& json);

 private:
  bool ownsAssets_ = false;  // before assetsDir_: initialised from the argument first
  std::string assetsDir_;
  std::shared_ptr<platform::CaptureSink> capture_;
  std::unique_ptr<engine::Engine> engine_;
  engine::TestDriver driver_;
};

}  // namespace testsupport
