#pragma once
// A whole viewer against a backend on loopback, for loading-scene tests: the
// runtime with a recording host and a captured log, a backend simulator with
// one test room whose three packages are built from small folders of our own,
// and a temporary root holding the assets copy, the data folder and the
// device folder the launch parameters point at. The runtime can be stopped
// and started again over the same files, as a second launch would.

#include <backend/Simulator.h>
#include <backend/StudioBackend.h>
#include <runtime/Runtime.h>
#include <runtime/bootstrap/LoadScene.h>
#include <runtime/bridge/RecordingHost.h>

#include <engine/core/TestDriver.h>
#include <platform/log/Logger.h>
#include <tests/support/Gate.h>
#include <tests/support/TempDir.h>
#include <tests/support/TestClock.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

enum class Package { Studio, Host, Action };

class RuntimeHarness {
 public:
  static constexpr const char* kRoomId = "7001";
  static constexpr const char* kStudioId = "S42";  // the room entry's id
  static constexpr const char* kTokenHeader = "X-Studio-Token";
  static constexpr const char* kToken = "tok-9Zq4-SECRET-4471";
  static constexpr const char* kStudioMarker = "StudioMarker";  // the only object of our studio scene

  explicit RuntimeHarness(double frameSeconds = kFrameSeconds);
  ~RuntimeHarness();

  // Creates the runtime (again, after Stop); false with the reason in the log.
  bool Start();
  void Stop();  // the runtime goes; files, backend and the captured log stay

  runtime::Runtime& rt() { return *runtime_; }
  engine::Engine& engine() { return runtime_->engine(); }
  engine::TestDriver& driver() { return *driver_; }
  runtime::RecordingHost& host() { return *host_; }
  platform::CaptureSink& log() { return *log_; }
  platform::PrefStore& prefs() { return runtime_->prefs(); }
  backend::Simulator& sim() { return sim_; }
  backend::StudioBackend& backend() { return backend_; }
  runtime::RuntimeConfig& config() { return config_; }  // used by the next Start

  const std::string& root() const { return dir_.Path(); }
  std::string devicePath() const { return root() + "/device"; }
  std::string assetsDir() const { return root() + "/assets"; }

  // A complete launch JSON for the test room.
  nlohmann::json LaunchParams() const;
  void Launch(const nlohmann::json& params);  // Model_url to "LoadScene"
  void Launch() { Launch(LaunchParams()); }
  void LaunchText(const std::string& text);

  // The test room's descriptor as the backend answers it; changes apply to
  // the next request.
  nlohmann::json Descriptor() const;
  void SetDescriptor(const nlohmann::json& descriptor);
  static std::string PackageId(Package p);     // as in the descriptor
  std::string SourceFolder(Package p) const;   // what the backend zips
  std::string KindFolder(Package p) const;     // on the device
  std::string VersionFolder(Package p) const;  // from the current descriptor
  std::string BundleFile(Package p) const;     // relative to the version folder
  std::string BundleBytes(Package p) const;    // what the source holds there

  runtime::LoadScene* loadScene() const;  // nullptr once the studio replaced the loading scene
  bool StudioActive() const;
  std::string UiText(const std::string& field) const;  // the LoadScene Text field of that name; "" when gone

  // Frames until `done` holds, letting the loopback transfers and the
  // background jobs progress. `maxFrames` counts only the frames in which
  // neither ran: how many frames an answer or an unpacking takes depends on
  // the machine, and both end by themselves (a transfer at the latest at its
  // timeout).
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 600, int* frames = nullptr);
  // Lets the running transfers and background jobs progress without running
  // a frame until `ended` holds, so that an answer lands before game time
  // moves on.
  bool AwaitIo(const std::function<bool()>& ended);
  // Holds every download of the package at a gate; once opened, the
  // download gets the package's archive, or `status` with a short body.
  std::shared_ptr<Gate> HoldPackage(Package p, int status = 200);
  // Runs a full first launch until the studio is active.
  bool InstallAndEnter();

  // Fails the test if the launch token reached any captured log line.
  void ExpectTokenNeverLogged() const;

 private:
  void WriteAssets();
  void WritePackageSources();

  TempDir dir_;
  std::shared_ptr<runtime::RecordingHost> host_;
  std::shared_ptr<platform::CaptureSink> log_;
  std::shared_ptr<platform::Logger> logger_;
  backend::StudioBackend backend_;  // before the simulator, which must stop first
  backend::Simulator sim_;
  runtime::RuntimeConfig config_;
  double frameSeconds_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<engine::TestDriver> driver_;
  std::vector<std::shared_ptr<Gate>> gates_;  // opened before the simulator stops
};

}  // namespace testsupport
