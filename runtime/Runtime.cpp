/*
 * Builds the runtime in dependency order, takes it down again and passes host messages on to the
 * engine. Create checks the options, then makes the engine, the preference store on the engine's
 * log, the context over store and host, and last registers the components and loads the first
 * scene.
 */
#include <runtime/Runtime.h>

#include <engine/compose/EngineSetup.h>
#include <engine/core/SceneManager.h>
#include <engine/ui/TextMeasure.h>
#include <platform/fs/FileSystem.h>

namespace runtime {

std::string Runtime::PrefStorePath(const std::string& dataDir) { return dataDir + "/prefs.sqlite"; }

std::unique_ptr<Runtime> Runtime::Create(RuntimeOptions options, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<Runtime> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (!options.host) return fail("The runtime needs a host to call.");
  if (options.dataDir.empty()) return fail("The runtime needs a data folder for its preferences.");
  std::string fsError;
  if (!platform::fs::CreateDirectories(options.dataDir, &fsError))
    return fail("The data folder '" + options.dataDir + "' cannot be created: " + fsError);

  // The constructor is private, so std::make_unique cannot reach it. From here on a failing return
  // destroys a half-built runtime, whose destructor accepts members that are still null.
  std::unique_ptr<Runtime> rt(new Runtime());
  rt->host_ = options.host;
  engine::EngineOptions eo;
  eo.assetsDir = options.assetsDir;
  eo.screenWidth = options.screenWidth;
  eo.screenHeight = options.screenHeight;
  eo.logger = options.logger;
  eo.randomSeed = options.randomSeed;
  rt->engine_ = engine::MakeEngine(eo);
  rt->engine_->System<engine::TextMeasure>().SetFont({options.fontFile, true});
  rt->prefs_ = platform::PrefStore::Open(PrefStorePath(options.dataDir), rt->engine_->log());
  if (!rt->prefs_) return fail("The preference store in '" + options.dataDir + "' cannot be opened.");
  rt->context_ = std::make_unique<RuntimeContext>(*rt->prefs_, *rt->host_, options.config);
  rt->engine_->SetService<RuntimeContext>(rt->context_.get());
  rt->engine_->SetService<engine::NetLimits>(&rt->context_->config.net);
  RegisterRuntimeComponents(rt->engine_->registry());
  // An empty firstScene is no failure: Create then returns a runtime without loading a scene.
  if (!options.firstScene.empty() && !rt->engine_->scenes().LoadScene(options.firstScene))
    return fail("The first scene '" + options.firstScene + "' cannot be loaded; see the log.");
  return rt;
}

// Resets are spelled out because the members' reverse declaration order would destroy context_
// before engine_, while components still use it.
Runtime::~Runtime() {
  engine_.reset();  // components first: they use the context and the store
  context_.reset();
  prefs_.reset();
}

engine::MessageStatus Runtime::SendMessage(const std::string& object, const std::string& method,
                                           const std::optional<std::string>& arg) {
  // A missing argument goes out as a default-constructed Arg; an empty string is still assigned as
  // a string.
  engine::Arg a;
  if (arg) a = *arg;
  return SendArg(object, method, a);
}

engine::MessageStatus Runtime::SendArg(const std::string& object, const std::string& method, const engine::Arg& arg,
                                       std::string* why) {
  return engine_->SendMessage(object, method, arg, why);
}

}  // namespace runtime
