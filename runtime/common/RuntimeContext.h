#pragma once
// What every viewer component shares for the life of the runtime: the
// process-wide strings, the preference store, the host activity and the
// settings. It survives scene switches; components reach it through their
// engine.

#include <runtime/bridge/HostActivity.h>
#include <runtime/common/Global.h>
#include <runtime/common/Limits.h>
#include <runtime/common/LocalTime.h>
#include <runtime/common/PackageProgress.h>

#include <platform/prefs/PrefStore.h>

#include <string>

namespace engine {
class Component;
class Engine;
}  // namespace engine

namespace runtime {

// How barrage lines share the lanes (see the packed layout of Comment).
struct BarrageConfig {
  bool packed = false;  // false: the fixed lane rotation
  double maxWaitSeconds = 8;
  int maxLines = 0;  // 0: as many as the lanes hold
};

struct RuntimeConfig {
  std::string backendUrl;   // scheme, host and port of the REST backend
  std::string resourceUrl;  // base of the resource packages (Global.HttpUrl)
  std::string speechUrl;    // text-to-speech service
  std::string speechCuid;
  std::string speechToken;  // secret: never logged
  engine::NetLimits net;    // answer caps and the stall limit
  UnpackLimits unpack;
  BarrageConfig barrage;
};

class RuntimeContext {
 public:
  RuntimeContext(platform::PrefStore& prefs, HostActivity& host, RuntimeConfig config)
      : prefs(prefs), host(host), config(std::move(config)) {
    global.HttpUrl = this->config.resourceUrl;
  }

  Global global;
  platform::PrefStore& prefs;
  HostActivity& host;
  RuntimeConfig config;
  // Whether the resources are usable: true at start, set false by any
  // resource failure in the loading scene, read before entering the studio.
  bool isScene = true;
  // Told how package downloads and unpacking move on; null: nobody listens.
  PackageProgress* packageProgress = nullptr;
  // Where every local-time string (file names, backend times) takes its now.
  WallClock wallClock = SystemWallClock();
  std::chrono::system_clock::time_point Now() const {
    return wallClock ? wallClock() : std::chrono::system_clock::now();
  }
};

// The context of the runtime a component belongs to.
RuntimeContext& Context(const engine::Component& c);
RuntimeContext& Context(engine::Engine& e);

}  // namespace runtime
