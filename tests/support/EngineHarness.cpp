/*
 * Builds an engine on an assets folder, with a capture sink on its logger and a driver that
 * advances it by a fixed frame time. Without a given folder the harness makes its own under the
 * system's temporary directory and removes it at the end; a caller's folder is left in place.
 */
#include <tests/support/EngineHarness.h>

#include <engine/compose/EngineSetup.h>

#include <fstream>
#include <random>

namespace testsupport {

namespace {
std::string FreshDir() {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("vstudio-assets-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir / "scenes");
  return dir.string();
}

std::unique_ptr<engine::Engine> MakeHarnessEngine(const std::string& assets,
                                                  const std::shared_ptr<platform::CaptureSink>& sink) {
  engine::EngineOptions o;
  o.assetsDir = assets;
  o.logger = std::make_shared<platform::Logger>();
  o.randomSeed = 1;  // the same numbers in every run
  o.logger->AddSink(sink);
  return engine::MakeEngine(o);
}
}  // namespace

// Members initialise in declaration order: the folder and the sink must exist before the engine is
// made, and the engine before the driver refers to it.
EngineHarness::EngineHarness(std::string assetsDir, double frameSeconds)
    : ownsAssets_(assetsDir.empty()),
      assetsDir_(ownsAssets_ ? FreshDir() : std::move(assetsDir)),
      capture_(std::make_shared<platform::CaptureSink>()),
      engine_(MakeHarnessEngine(assetsDir_, capture_)),
      driver_(*engine_, frameSeconds) {}

EngineHarness::~EngineHarness() {
  engine_.reset();
  if (ownsAssets_) {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(assetsDir_, ec);
  }
}

void EngineHarness::WriteScene(const std::string& name, const std::string& json) {
  std::filesystem::create_directories(assetsDir_ + "/scenes");
  std::ofstream(assetsDir_ + "/scenes/" + name + ".json") << json;
}

}  // namespace testsupport
