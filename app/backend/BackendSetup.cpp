/*
 * Builds the studio and speech services, registers both on a simulator and returns them as one
 * opaque handle that InstalledStudio can open again.
 */
#include <app/backend/BackendSetup.h>

#include <backend/SpeechService.h>
#include <backend/StudioBackend.h>

#include <utility>

namespace app {

namespace {

using Installed = std::pair<std::shared_ptr<backend::StudioBackend>, std::shared_ptr<backend::SpeechService>>;

}  // namespace

std::shared_ptr<void> InstallDemoBackend(backend::Simulator& sim, const std::string& roomsFile,
                                         const std::string& artFolder, std::string* error) {
  auto studio = std::make_shared<backend::StudioBackend>();
  studio->SetArtFolder(artFolder);
  // A rooms file that does not load returns here, before any route is registered on `sim`.
  if (!studio->LoadRoomsFile(roomsFile, error)) return nullptr;
  studio->Install(sim);
  auto speech = std::make_shared<backend::SpeechService>(kDemoSpeechToken);
  speech->Install(sim);
  return std::make_shared<Installed>(std::move(studio), std::move(speech));
}

// The cast is unchecked, so pass only a non-null handle from InstallDemoBackend. The reference is
// good while a copy of the handle lives.
backend::StudioBackend& InstalledStudio(const std::shared_ptr<void>& installed) {
  return *std::static_pointer_cast<Installed>(installed)->first;
}

std::string DefaultRoomsFile(const std::string& assetsDir) { return assetsDir + "/backend/rooms.json"; }

}  // namespace app
