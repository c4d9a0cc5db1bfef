#pragma once
// The viewer runtime: an engine with the viewer's components, its preference
// store, host bridge and settings, starting in the loading scene. Programs
// (the host transports, the C API, tests) drive it frame by frame.

#include <runtime/bridge/HostActivity.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/common/SceneNames.h>

#include <engine/core/Engine.h>
#include <platform/log/Logger.h>
#include <platform/prefs/PrefStore.h>

#include <memory>
#include <optional>
#include <string>

namespace runtime {

struct RuntimeOptions {
  std::string assetsDir;  // read-only data: scenes/, loading animation...
  std::string dataDir;    // where the preference store lives
  RuntimeConfig config;   // backend, resources, speech
  std::string fontFile;   // text measurement; empty: fontconfig's CJK font
  int screenWidth = 1920;
  int screenHeight = 1080;
  std::shared_ptr<platform::Logger> logger;  // created when null
  std::shared_ptr<HostActivity> host;        // required
  std::string firstScene = kLoadingSceneName;
  std::optional<std::uint64_t> randomSeed;  // none: a fresh seed, written to the log
};

class Runtime {
 public:
  // nullptr with a reason when the data folder or the first scene is unusable.
  static std::unique_ptr<Runtime> Create(RuntimeOptions options, std::string* error);
  ~Runtime();

  engine::Engine& engine() { return *engine_; }
  RuntimeContext& context() { return *context_; }
  platform::PrefStore& prefs() { return *prefs_; }
  platform::Logger& log() { return engine_->log(); }

  // An inbound host message: handler `method` on the object named `object`.
  engine::MessageStatus SendMessage(const std::string& object, const std::string& method,
                                    const std::optional<std::string>& arg);
  // The same with any message argument (a host line may carry a number);
  // `why` as for engine::Engine::SendMessage.
  engine::MessageStatus SendArg(const std::string& object, const std::string& method, const engine::Arg& arg,
                                std::string* why = nullptr);
  void Tick(double realDeltaSeconds) { engine_->Tick(realDeltaSeconds); }

  static std::string PrefStorePath(const std::string& dataDir);

 private:
  Runtime() = default;
  std::shared_ptr<HostActivity> host_;
  std::unique_ptr<platform::PrefStore> prefs_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<RuntimeContext> context_;
};

// Every viewer component type, for scene and template files.
void RegisterRuntimeComponents(engine::ComponentRegistry& registry);

}  // namespace runtime
