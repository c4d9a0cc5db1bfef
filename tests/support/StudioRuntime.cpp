/*
 * Sets up a runtime that skips the loading scene. Install and InstallArchive do by hand what a
 * download would have led to: they fill the package's folder and record its path in the
 * preferences. EnterStudio then loads the scene, so packages, studio type and speech settings
 * should be in place before it is called.
 */
#include <tests/support/StudioRuntime.h>

#include <tests/support/InstallPackage.h>

#include <runtime/bootstrap/PackageUnpacker.h>
#include <runtime/common/PrefKeys.h>

#include <engine/core/SceneManager.h>

#include <stdexcept>

namespace testsupport {

namespace {

std::unique_ptr<runtime::Runtime> MakeRuntime(const TempDir& dir, std::shared_ptr<runtime::RecordingHost> host,
                                              std::shared_ptr<platform::CaptureSink> log) {
  runtime::RuntimeOptions o;
  o.assetsDir = VSTUDIO_TEST_ASSETS;
  o.dataDir = dir.File("data");
  o.host = std::move(host);
  o.logger = std::make_shared<platform::Logger>();
  o.logger->AddSink(std::move(log));
  o.firstScene = "";
  o.randomSeed = 1;  // the same numbers in every run
  std::string error;
  auto rt = runtime::Runtime::Create(o, &error);
  if (!rt) throw std::runtime_error("The test runtime could not be made: " + error);
  // No launch message sets the studio id here, so it is written directly. It must be the id that
  // FolderKey and Folder use.
  rt->context().global.studio_id = StudioRuntime::kStudioId;
  return rt;
}

// Any kind other than "studio" or "host" gets the action key.
std::string FolderKey(const std::string& kind) {
  if (kind == "studio") return runtime::StudioUrlKey(StudioRuntime::kStudioId);
  if (kind == "host") return runtime::HostUrlKey(StudioRuntime::kStudioId);
  return runtime::ActionUrlKey(StudioRuntime::kStudioId);
}

}  // namespace

// Members are initialised in the order they are declared: MakeRuntime needs the folder, host and
// log, and the driver needs the runtime's engine.
StudioRuntime::StudioRuntime(double frameSeconds)
    : host_(std::make_shared<runtime::RecordingHost>()),
      log_(std::make_shared<platform::CaptureSink>()),
      runtime_(MakeRuntime(dir_, host_, log_)),
      driver_(runtime_->engine(), frameSeconds) {}

StudioRuntime::~StudioRuntime() { runtime_.reset(); }

// The version part is fixed, so a kind has one folder per test: "studio" gives
// StreamingAssets/7/studio/1-2024-05-01 10-00-00.
std::string StudioRuntime::Folder(const std::string& kind) const {
  return dir_.File("StreamingAssets/" + std::string(kStudioId) + "/" + kind + "/1-2024-05-01 10-00-00");
}

void StudioRuntime::Install(const std::string& kind) {
  std::string error;
  if (!InstallDemoPackage(kind, Folder(kind), &error))
    throw std::runtime_error("The demo package '" + kind + "' could not be installed: " + error);
  // Written only after the install succeeded, so the preference does not point at a folder whose
  // install failed.
  prefs().SetString(FolderKey(kind), Folder(kind));
}

void StudioRuntime::InstallArchive(const std::string& kind, const std::string& archive) {
  const runtime::UnpackResult result = runtime::UnpackArchive(archive, Folder(kind), "");
  if (!result.ok) throw std::runtime_error("The archive of '" + kind + "' could not be unpacked: " + result.error);
  prefs().SetString(FolderKey(kind), Folder(kind));
}

void StudioRuntime::InstallAll() {
  Install("studio");
  Install("host");
  Install("action");
}

void StudioRuntime::SetStudioType(const std::string& type) { prefs().SetString(runtime::kStudioType, type); }

bool StudioRuntime::EnterStudio() { return engine().scenes().LoadScene("Studio"); }

// The speech settings, packages and studio type all come before the scene load, so they are there
// for whatever reads them as the studio starts. A failed install throws; a failed scene load
// returns false.
bool StudioRuntime::EnterNarratedStudio(const std::string& speechUrl, const std::string& cuid,
                                        const std::string& token) {
  auto& config = rt().context().config;
  config.speechUrl = speechUrl;
  config.speechCuid = cuid;
  config.speechToken = token;
  InstallAll();
  SetStudioType(runtime::kStudioType3D);
  return EnterStudio();
}

}  // namespace testsupport
