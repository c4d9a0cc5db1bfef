#pragma once
// A viewer runtime for tests of the studio: a fresh data folder, a recording
// host, a captured log and the project's own scenes. Nothing is loaded until
// the test asks, so it can first write preferences and install packages.

#include <runtime/Runtime.h>
#include <runtime/bridge/RecordingHost.h>

#include <engine/core/TestDriver.h>
#include <platform/log/Logger.h>
#include <tests/support/TempDir.h>

#include <memory>
#include <string>

namespace testsupport {

class StudioRuntime {
 public:
  static constexpr const char* kStudioId = "7";

  explicit StudioRuntime(double frameSeconds = 0.1);
  ~StudioRuntime();

  runtime::Runtime& rt() { return *runtime_; }
  engine::Engine& engine() { return runtime_->engine(); }
  engine::TestDriver& driver() { return driver_; }
  runtime::RecordingHost& host() { return *host_; }
  platform::CaptureSink& log() { return *log_; }
  platform::PrefStore& prefs() { return runtime_->prefs(); }
  const TempDir& dir() const { return dir_; }

  // Version folder of a package kind under the data folder.
  std::string Folder(const std::string& kind) const;
  // Installs the demo package of `kind` ("studio", "host", "action") into its
  // folder and writes the folder key ("studio_url" + S...) for it.
  void Install(const std::string& kind);
  void InstallAll();
  // Unpacks a package archive of `kind` into its folder and writes its key,
  // as the loading scene does with a download.
  void InstallArchive(const std::string& kind, const std::string& archive);
  void SetStudioType(const std::string& type);
  // Loads the studio scene now, as the scene switch would.
  bool EnterStudio();
  // Every package installed, the 3D studio entered, its narration speaking
  // through the speech service at `speechUrl`.
  bool EnterNarratedStudio(const std::string& speechUrl, const std::string& cuid, const std::string& token);

 private:
  TempDir dir_;
  std::shared_ptr<runtime::RecordingHost> host_;
  std::shared_ptr<platform::CaptureSink> log_;
  std::unique_ptr<runtime::Runtime> runtime_;
  engine::TestDriver driver_;
};

}  // namespace testsupport
